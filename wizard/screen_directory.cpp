/*
 * Lets the user type or browse for the installation folder and, except in a preview, holds Next
 * back until the folder passes its checks. The folder lives in gSetup.installDir: a changed field
 * and a finished Browse write it there, and ShowDiskSpace then works out both figures from it.
 * Next reads the field once more in FolderAccepted; a refusal consumes the command, while
 * acceptance passes it on to ScreenBaseProc.
 */
#include "app/context.h"
#include "app/memory.h"
#include "install/prepare.h"
#include "package/messages.h"
#include "system/path_variables.h"
#include "wizard/navigation.h"
#include "wizard/screen_engine.h"
#include "wizard/screens.h"
#include <shlobj.h>

namespace {

void ShowMegabytes(HWND screen, int id, uint64_t bytes) {
    char text[TEXT_SIZE];
    // Rounds up to whole megabytes: 1 byte shows as 1, 1048576 bytes still as 1 and 1048577 as 2.
    FormatNumber(text, TEXT_SIZE, LookupMessage(SCREEN_DIRECTORY, 8), (uint32_t)((bytes + 0xFFFFF) >> 20));
    SetItemText(screen, id, text);
}

bool EndsWithNoCase(const char* s, const char* tail) {
    uint32_t n = StrLen(s), m = StrLen(tail);
    // The length test comes first because n - m is unsigned and would wrap for a tail longer than
    // s.
    return m <= n && StrEqualNoCase(s + n - m, tail);
}

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
    const char* initial = (const char*)data;
    if (message == BFFM_INITIALIZED) {
        // Changing to the folder tests that it exists, and also moves the process's current
        // directory. If that fails, nothing is preselected and OK starts disabled.
        bool known = initial[0] && SetCurrentDirectoryA(initial);
        if (known) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
        SendMessageA(browser, BFFM_ENABLEOK, 0, known);
    } else if (message == BFFM_SELCHANGED) {
        // Only folders with a file-system path can be confirmed.
        char path[MAX_PATH];
        path[0] = 0;
        SHGetPathFromIDListA((LPITEMIDLIST)lParam, path);
        SendMessageA(browser, BFFM_ENABLEOK, 0, path[0] != 0);
    }
    return 0;
}

void Browse(HWND screen) {
    char* dir = gSetup.installDir;
    GetDlgItemTextA(screen, ID_FOLDER, dir, PATH_SIZE);
    // Browsing works on a copy, so cancelling leaves installDir as the field has it.
    CopyString(gSetup.tempPath, dir, PATH_SIZE);
    if (!BrowseForFolder(screen, gSetup.tempPath)) return;
    CopyString(dir, gSetup.tempPath, PATH_SIZE);
    RemoveTrailingBackslash(dir);
    const char* name = gSetup.language->productName;
    // With the product name Tool, D:\Apps becomes D:\Apps\Tool, while a chosen D:\Apps\Tool stays.
    // The 1 counts the backslash; a result that would not fit with its terminator is left without
    // the name.
    if ((gSetup.language->flags & LBF_APPEND_PRODUCT_NAME) && *name && !EndsWithNoCase(dir, name) &&
        StrLen(dir) + 1 + StrLen(name) < PATH_SIZE) {
        AddTrailingBackslash(dir);
        AppendString(dir, name, PATH_SIZE);
    }
    SetDlgItemTextA(screen, ID_FOLDER, dir);
    // The field already equals installDir, so its notification would not
    // bring the figures of a folder on another drive.
    ShowDiskSpace(screen);
}

// Next: the folder, the required file, the space and the files in use.
// False keeps the screen.
bool FolderAccepted(HWND screen) {
    GetDlgItemTextA(screen, ID_FOLDER, gSetup.installDir, PATH_SIZE);
    int refused = ValidateDirectory();
    if (refused != 0) {
        if (refused != -1) ShowMessage(LookupMessage(MSG_GROUP_GENERAL, refused), MB_ICONINFORMATION);
        return false;
    }
    if (!CheckRequiredFile()) {
        ShowMessage(LookupMessage(MSG_GROUP_GENERAL, 35), MB_ICONINFORMATION);
        return false;
    }
    gSetup.requiredFileTested = true;
    // The check may take a while: the screen says so meanwhile.
    for (int i = 1; i < 4; i++) SetItemText(screen, ID_TEXT_FIRST + i, i == 1 ? LookupMessage(MSG_GROUP_GENERAL, 4) : "");
    // Paints now, since this handler does not return to the message loop before the check.
    RedrawWindow(screen, 0, 0, RDW_UPDATENOW | RDW_ALLCHILDREN);
    uint32_t flags = CheckDiskSpace();
    for (int i = 1; i < 4; i++) SetItemText(screen, ID_TEXT_FIRST + i, LookupMessage(SCREEN_DIRECTORY, 2 + i));
    // Too little space is a question the user may override; a file in use refuses the folder
    // outright.
    if ((flags & SPACE_SHORT) && !ConfirmMessage(11, 0)) return false;
    if (flags & SPACE_FILE_IN_USE) {
        char text[TEXT_SIZE];
        FormatErrorText(text, TEXT_SIZE, 10);
        ShowMessage(text, MB_ICONQUESTION | MB_OK);
        return false;
    }
    gSetup.folderChecksPassed = true;
    return true;
}

}  // namespace

// The path is both the start folder, read by BrowseCallback when the dialog opens, and the result.
// Cancel gives no items and returns 0.
int BrowseForFolder(HWND owner, char* path) {
    char display[MAX_PATH];
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = LookupMessage(MSG_GROUP_GENERAL, 1);
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseCallback;
    info.lParam = (LPARAM)path;
    LPITEMIDLIST items = SHBrowseForFolderA(&info);
    return items && TakePathOfItems(items, path) && path[0];
}

void ShowDiskSpace(HWND screen) {
    uint32_t clusterKB;
    uint32_t available = GetFreeSpaceKB(gSetup.installDir, &clusterKB);
    if (available == FREE_SPACE_UNKNOWN) available = 0;
    // From 4 TB on the figure shows 4 TB.
    ShowMegabytes(screen, ID_SPACE_AVAILABLE, (uint64_t)available << 10);
    uint64_t neededKB = 0;
    ByteView list = gSetup.currentFileList;
    uint32_t offset = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < gSetup.currentFileCount; i++) {
        FileEntryView e;
        // Parsing returns the offset of the next entry, so the list is walked in order. Sizes are
        // converted one by one with the drive's cluster size, so the sum can change with the
        // drive.
        offset = ParseFileEntry(list, offset, &e);
        neededKB += ClusterKB(e.fileSize, clusterKB);
    }
    ShowMegabytes(screen, ID_SPACE_NEEDED, neededKB << 10);
}

INT_PTR CALLBACK DirectoryScreenProc(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    char* dir = gSetup.installDir;
    if (message == WM_INITDIALOG) {
        StartScreen(screen, wParam, lParam, MASK_BACK | MASK_NEXT | MASK_CANCEL);
        HWND field = GetDlgItem(screen, ID_FOLDER);
        // A longer folder could not be kept whole.
        SendMessageA(field, EM_LIMITTEXT, PATH_SIZE - 1, 0);
        RemoveTrailingBackslash(dir);
        // Set while dir also lacks the backslash: a change notification from this call then finds
        // both equal and does nothing.
        SetWindowTextA(field, dir);
        AddTrailingBackslash(dir);
        gSetup.folderChecksPassed = false;
        gSetup.requiredFileTested = false;
        SetItemText(screen, ID_SPACE_NEEDED_LABEL, LookupMessage(SCREEN_DIRECTORY, 6));
        SetItemText(screen, ID_SPACE_AVAILABLE_LABEL, LookupMessage(SCREEN_DIRECTORY, 7));
        ShowDiskSpace(screen);
        SetDlgItemTextA(screen, ID_BROWSE, "...");
        if (!(gSetup.language->flags & LBF_DIR_CHANGEABLE)) {
            SendMessageA(field, EM_SETREADONLY, TRUE, 0);
            EnableWindow(GetDlgItem(screen, ID_BROWSE), FALSE);
        } else if (!dir[0]) {
            SetFocus(field);
            // FALSE keeps the focus just set; TRUE would let Windows move it to the default
            // control.
            return FALSE;
        }
        return FocusButton(ID_NEXT);
    }
    if (message == WM_COMMAND) {
        int id = LOWORD(wParam);
        if (id == ID_BROWSE) {
            Browse(screen);
            return TRUE;
        }
        if (id == ID_FOLDER) {
            char typed[PATH_SIZE + 1];
            GetDlgItemTextA(screen, ID_FOLDER, typed, sizeof typed);
            // Other notifications of the field arrive here too, so the figures are recomputed only
            // for a different folder.
            if (!StrEqualNoCase(typed, dir)) {
                CopyString(dir, typed, PATH_SIZE);
                ShowDiskSpace(screen);
            }
            return TRUE;
        }
        if (id == ID_NEXT && !gSetup.previewMode && !FolderAccepted(screen)) return ConsumeCommand(screen);
    }
    return ScreenBaseProc(screen, message, wParam, lParam);
}
