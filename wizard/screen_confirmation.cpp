#include "app/context.h"
#include "app/memory.h"
#include "package/messages.h"
#include "system/path_variables.h"
#include "wizard/navigation.h"
#include "wizard/screen_engine.h"
#include "wizard/screens.h"
#include "wizard/tagged_text.h"

INT_PTR CALLBACK ConfirmationScreenProc(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        StartScreen(screen, wParam, lParam, MASK_BACK | MASK_NEXT | MASK_CANCEL);
        // The folder is shown without its backslash, except a drive's root.
        char text[TEXT_SIZE];
        RemoveTrailingBackslash(gSetup.installDir);
        FormatText(text, TEXT_SIZE, LookupMessage(SCREEN_CONFIRMATION, 3), gSetup.installDir);
        AddTrailingBackslash(gSetup.installDir);
        SetItemText(screen, ID_TEXT_FIRST + 1, text);
        SetButtonText(MASK_NEXT, 3);
        return FocusButton(ID_NEXT);
    }
    // Write-protected targets were found: the user decides whether to go on.
    if (message == WM_COMMAND && LOWORD(wParam) == ID_NEXT && gSetup.readOnlyFilesFound && !ConfirmMessage(7, 0))
        return ConsumeCommand(screen);
    return ScreenBaseProc(screen, message, wParam, lParam);
}
