/*
 * Looks up texts in the current language set, shows them in message boxes, and picks and switches
 * that set. Lookups read through gSetup.language, so texts come back empty while it is null.
 * PickLanguageFor only returns an index; SwitchLanguage makes a set current and moves the file
 * list and install folder along with it.
 */
#include "package/messages.h"
#include "app/context.h"
#include "app/memory.h"

const char* LookupMessage(int group, int index) {
    static const char kEmpty[1] = {0};
    if (group < 0 || group >= MESSAGE_GROUP_COUNT || index < 0 || !gSetup.language) return kEmpty;
    return GroupMessage(gSetup.language->groups[group], (uint32_t)index);
}

int ShowMessage(const char* text, unsigned style) {
    HWND owner = gSetup.frameDialog ? gSetup.frameDialog : gSetup.mainWindow;
    return MessageBoxA(owner, text, LookupMessage(MSG_GROUP_GENERAL, 0), style);
}

bool ConfirmMessage(int question, int information) {
    const char* q = LookupMessage(MSG_GROUP_GENERAL, question);
    // An empty question is not shown and counts as a yes. Any answer but Yes returns before the
    // information text.
    if (*q && ShowMessage(q, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    if (information != 0) {
        const char* info = LookupMessage(MSG_GROUP_GENERAL, information);
        if (*info) ShowMessage(info, MB_ICONINFORMATION);
    }
    return true;
}

LanguageView* SwitchLanguage(int s) {
    // Only loaded sets can be switched to; an index from outside (the /B
    // option) that names no set keeps the current one.
    if (s < 0 || s >= gSetup.languageCount) {
        if (gSetup.currentLanguage >= 0) return gSetup.language;
        s = 0;
    }
    // Must run before currentLanguage changes: the folder is stored under the old index, so each
    // set keeps its own. At -1 there is no old set to store it for.
    if (gSetup.currentLanguage != -1)
        CopyString(gSetup.setInstallDir[gSetup.currentLanguage], gSetup.installDir, PATH_SIZE);
    gSetup.currentLanguage = s;
    gSetup.currentFileList = ByteView{gSetup.fileList[s], gSetup.fileListSize[s]};
    gSetup.currentFileCount = gSetup.fileList[s] ? gSetup.fileCount[s] : 0;
    gSetup.language = &gSetup.languages[s];
    CopyString(gSetup.installDir, gSetup.setInstallDir[s], PATH_SIZE);
    return gSetup.language;
}

// True when the "#Lang=" list at the start of `name` holds `id`.
static bool ListHolds(const char* name, unsigned short id) {
    bool found = false;
    const char* p = name + 6;
    while (*p && *p != '#') {
        if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) break;
        p += 2;
        // For "#Lang=0x0409;0x0809#" the values are 1033, then 2057.
        uint32_t value = 0;
        for (int d; (d = HexDigit(*p)) >= 0; p++) value = value * 16 + (uint32_t)d;
        while (*p == ',' || *p == ';') p++;
        if (value == id) found = true;
    }
    return found;
}

int PickLanguageFor(unsigned short id) {
    int result = -1;
    for (int i = 0; i < gSetup.languageCount; i++) {
        LanguageView& set = gSetup.languages[i];
        if (!StartsWithNoCase(set.setName, "#Lang=")) continue;
        // The first matching set wins, but the loop goes on so that later names lose their lists
        // too.
        if (result < 0 && ListHolds(set.setName, id)) result = i;
        set.setName = SetNameDisplay(set.setName);
    }
    return result < 0 ? 0 : result;
}

int PickDefaultLanguage() { return PickLanguageFor(GetUserDefaultLangID()); }
