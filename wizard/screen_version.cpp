/*
 * Lets the user pick the wizard's language set with radio buttons. At the start the buttons get
 * their names and the current set is checked; a later click switches the set and runs ScreenStart
 * again, so that texts already on display are replaced. Messages other than WM_INITDIALOG, clicks
 * included, end in ScreenBaseProc.
 */
#include "app/context.h"
#include "package/messages.h"
#include "wizard/main_window.h"
#include "wizard/navigation.h"
#include "wizard/screen_engine.h"
#include "wizard/screens.h"
#include "wizard/tagged_text.h"

enum { ID_SET_FIRST = 1021, ID_SET_LAST = ID_SET_FIRST + MAX_LANGUAGE_SETS - 1 };
static const unsigned kMask = MASK_BACK | MASK_NEXT | MASK_CANCEL;

// One radio button per language set; choosing one shows the whole wizard
// in that set at once.
INT_PTR CALLBACK VersionScreenProc(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    int count = gSetup.languageCount < MAX_LANGUAGE_SETS ? gSetup.languageCount : MAX_LANGUAGE_SETS;
    if (message == WM_INITDIALOG) {
        StartScreen(screen, wParam, lParam, kMask);
        for (int i = 0; i < count; i++) {
            const char* name = gSetup.languages[i].setName;
            // A set without a name leaves its button's text as it was.
            if (*name) SetItemText(screen, ID_SET_FIRST + i, name);
        }
        CheckRadioButton(screen, ID_SET_FIRST, ID_SET_LAST, ID_SET_FIRST + gSetup.currentLanguage);
        return FocusButton(ID_NEXT);
    }
    if (message == WM_COMMAND && LOWORD(wParam) >= ID_SET_FIRST && LOWORD(wParam) <= ID_SET_LAST) {
        for (int i = 0; i < count; i++) {
            if (IsDlgButtonChecked(screen, ID_SET_FIRST + i) != BST_CHECKED) continue;
            // Read before SwitchLanguage, which changes gSetup.language; the font is renewed only
            // when the code page differs.
            uint16_t page = gSetup.language->codePage;
            SwitchLanguage(i);
            if (gSetup.language->codePage != page) UpdateWizardFont();
            ScreenStart(screen, kMask);
            break;
        }
    }
    return ScreenBaseProc(screen, message, wParam, lParam);
}
