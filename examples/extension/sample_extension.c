/* A sample setupkit extension DLL: every hook of include/setupkit/extension.h,
   each writing a line about its call into a log file, and a few of them
   changing what the setup does, as the package's extension_data says.

   extension_data is a text of lines "name=value" (see setup.toml beside
   this file); every one is optional, and those with a "|" may be given
   more than once:

     log=PATH            where the calls are recorded (appended, one line per
                         call); default: setupkit-sample-extension.log in the
                         temporary folder
     refuse=TEXT|N       EXT_CHECK_FOLDER refuses an install folder whose path
                         contains TEXT (not case-sensitive; empty: every
                         folder) with the package's text N of message group 7,
                         or silently with -1
     stop=TEXT           EXT_BEFORE_INSTALL stops the installation and says
                         TEXT in a message box (in a silent setup it says
                         nothing)
     target=NAME|PATH    EXT_TARGET_PATH installs the file NAME (its path below
                         the install folder) at PATH: a full path, or one
                         below the install folder; %VARIABLES% of the
                         environment are expanded
     registry=NAME|DATA  EXT_REGISTRY_ENTRY gives the value NAME the text DATA
                         instead; "dword:N" makes it the number N (REG_DWORD)
     ini=KEY|VALUE       EXT_INI_ENTRY gives the INI key KEY the value VALUE
     file_edit=N         EXT_FILE_EDIT writes every text at byte position N;
                         "skip" writes none

   Each log line is the hook's name and its arguments as name=value fields,
   separated by tabs. It uses nothing but the Windows API, so it builds the
   same with MinGW and with Microsoft's compiler:

     i686-w64-mingw32-gcc -shared -O2 -s -I include -o sample-extension.dll
         examples/extension/sample_extension.c
         examples/extension/sample_extension.def -Wl,--enable-stdcall-fixup
     cl /LD /I include examples\extension\sample_extension.c user32.lib
         /link /DEF:examples\extension\sample_extension.def */
#include <windows.h>

#include "setupkit/extension.h"

static HINSTANCE self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

/* ---- the package's settings ------------------------------------------ */

/* True when the first n characters of a and b are the same, ASCII letters
   compared without regard to case. (CompareString's invariant locale, which
   would do this too, is missing before Windows XP.) */
static BOOL SameStart(const char* a, const char* b, int n) {
    for (; n > 0; n--, a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a, y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
        if (x != y) return FALSE;
        if (!x) return TRUE;
    }
    return TRUE;
}

static char* settings;     /* extension_data with each line NUL-terminated */
static DWORD settingsSize;

/* The value of the n-th (from 0) setting `name`, or NULL. extension_data
   is read on the first call, whichever hook that is: a DLL need not
   export EXT_LOADED. */
static const char* SettingAt(const ExtensionContext* context, const char* name, int n) {
    DWORD at, length = (DWORD)lstrlenA(name);
    if (!settings && context->extensionData) {
        settingsSize = context->extensionDataSize;
        settings = (char*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, settingsSize + 1);
        if (!settings) return NULL;
        CopyMemory(settings, context->extensionData, settingsSize);
        for (at = 0; at < settingsSize; at++)
            if (settings[at] == '\r' || settings[at] == '\n') settings[at] = 0;
    }
    for (at = 0; settings && at < settingsSize; at += (DWORD)lstrlenA(settings + at) + 1) {
        const char* line = settings + at;
        if ((DWORD)lstrlenA(line) > length && line[length] == '=' &&
            SameStart(line, name, (int)length) && n-- == 0)
            return line + length + 1;
    }
    return NULL;
}

static const char* Setting(const ExtensionContext* context, const char* name) {
    return SettingAt(context, name, 0);
}

/* A value "FIRST|SECOND" split into its two parts, each into a buffer of
   `size` bytes; false when it is not one. */
static BOOL Split(const char* value, char* first, char* second, int size) {
    const char* bar;
    if (!value) return FALSE;
    for (bar = value; *bar && *bar != '|'; bar++) {
    }
    if (*bar != '|' || bar - value >= size) return FALSE;
    lstrcpynA(first, value, (int)(bar - value) + 1);
    lstrcpynA(second, bar + 1, size);
    return TRUE;
}

/* The SECOND part of the first setting "name=FIRST|SECOND" whose FIRST is
   `first` (not case-sensitive), into `second` of MAX_PATH bytes. */
static BOOL SettingFor(const ExtensionContext* context, const char* name, const char* first, char* second) {
    char part[MAX_PATH];
    const char* value;
    int n;
    for (n = 0; (value = SettingAt(context, name, n)) != NULL; n++)
        if (Split(value, part, second, MAX_PATH) && lstrcmpiA(part, first) == 0) return TRUE;
    return FALSE;
}

static LONG Number(const char* text) {
    LONG n = 0, sign = 1;
    if (*text == '-') {
        sign = -1;
        text++;
    }
    while (*text >= '0' && *text <= '9') n = n * 10 + (*text++ - '0');
    return sign * n;
}

/* True when text contains part, ASCII letters not case-sensitive. */
static BOOL Contains(const char* text, const char* part) {
    int n = lstrlenA(part), last = lstrlenA(text) - n, i;
    if (n == 0) return TRUE;
    for (i = 0; i <= last; i++)
        if (SameStart(text + i, part, n)) return TRUE;
    return FALSE;
}

/* ---- the log ------------------------------------------------------------ */

static char logLine[4096];  /* the line of the call being recorded */

static void Begin(const char* hook) { lstrcpynA(logLine, hook, sizeof(logLine)); }

/* Appends "<tab>name=value"; line breaks and tabs in the value are written
   as \r, \n and \t, so that each call stays on one line. */
static void Field(const char* name, const char* value) {
    int used = lstrlenA(logLine);
    if (used + lstrlenA(name) + 2 * lstrlenA(value) + 4 >= (int)sizeof(logLine)) return;
    used += wsprintfA(logLine + used, "\t%s=", name);
    for (; *value; value++) {
        char c = *value == '\r' ? 'r' : *value == '\n' ? 'n' : *value == '\t' ? 't' : 0;
        if (c) logLine[used++] = '\\';
        logLine[used++] = c ? c : *value;
    }
    logLine[used] = 0;
}

static void NumberField(const char* name, LONG value) {
    char digits[16];
    wsprintfA(digits, "%ld", value);
    Field(name, digits);
}

static void HexField(const char* name, const BYTE* data, DWORD size) {
    char hex[3 * 64 + 1];
    DWORD i;
    hex[0] = 0;
    for (i = 0; i < size && i < 64; i++) wsprintfA(hex + lstrlenA(hex), i ? ",%02x" : "%02x", data[i]);
    Field(name, hex);
}

static void End(const ExtensionContext* context) {
    char path[MAX_PATH];
    const char* log = Setting(context, "log");
    HANDLE file;
    DWORD written;
    if (log) {
        lstrcpynA(path, log, MAX_PATH);
    } else {
        DWORD n = GetTempPathA(MAX_PATH, path);
        if (n == 0 || n > MAX_PATH - 40) return;
        lstrcatA(path, "setupkit-sample-extension.log");
    }
    lstrcatA(logLine, "\r\n");
    file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    SetFilePointer(file, 0, NULL, FILE_END);
    WriteFile(file, logLine, (DWORD)lstrlenA(logLine), &written, NULL);
    CloseHandle(file);
}

static const char* RootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) return "HKCR";
    if (root == HKEY_CURRENT_USER) return "HKCU";
    if (root == HKEY_LOCAL_MACHINE) return "HKLM";
    if (root == HKEY_USERS) return "HKU";
    return "?";
}

/* ---- the hooks ------------------------------------------------------------ */

LONG WINAPI ExtLoaded(ExtensionContext* context, DWORD_PTR argument) {
    char module[MAX_PATH];
    GetModuleFileNameA(self, module, MAX_PATH);
    Begin("EXT_LOADED");
    NumberField("argument", (LONG)argument);
    Field("module", module);
    Field("mainWindow", context->mainWindow ? "yes" : "no");
    Field("frameDialog", context->frameDialog ? "yes" : "no");
    NumberField("silentMode", context->silentMode);
    NumberField("previewMode", context->previewMode);
    NumberField("languageCount", context->languageCount);
    NumberField("currentLanguage", context->currentLanguage);
    NumberField("extensionDataSize", (LONG)context->extensionDataSize);
    Field("sourcePath", context->sourcePath);
    End(context);
    return 1;
}

LONG WINAPI ExtUnloading(ExtensionContext* context, DWORD_PTR argument) {
    Begin("EXT_UNLOADING");
    NumberField("argument", (LONG)argument);
    NumberField("errorState", context->errorState);
    End(context);
    if (settings) HeapFree(GetProcessHeap(), 0, settings);
    settings = NULL;
    return 1;
}

LONG WINAPI ExtBeforeInstall(ExtensionContext* context, DWORD_PTR argument) {
    const char* stop = Setting(context, "stop");
    Begin("EXT_BEFORE_INSTALL");
    NumberField("argument", (LONG)argument);
    Field("installDir", context->installDir);
    End(context);
    if (!stop) return 1;
    /* The setup shows no failure text for a stopped installation: the
       extension tells the user why. */
    if (!context->silentMode)
        MessageBoxA(context->frameDialog ? context->frameDialog : context->mainWindow, stop, "Sample extension",
                    MB_OK | MB_ICONINFORMATION);
    return 0;
}

LONG WINAPI ExtInstallDone(ExtensionContext* context, DWORD_PTR argument) {
    Begin("EXT_INSTALL_DONE");
    NumberField("argument", (LONG)argument);
    End(context);
    return 1;
}

/* The full path of a target= setting's PATH: environment variables
   (%USERPROFILE%) expanded, and a relative path taken below the install
   folder. False when it does not fit. */
static BOOL FullTarget(const ExtensionContext* context, const char* path, char* full, DWORD capacity) {
    char expanded[MAX_PATH];
    DWORD n = ExpandEnvironmentStringsA(path, expanded, MAX_PATH);
    BOOL absolute = expanded[0] && (expanded[1] == ':' || (expanded[0] == '\\' && expanded[1] == '\\'));
    int dir = lstrlenA(context->installDir);
    if (n == 0 || n > MAX_PATH) return FALSE;
    full[0] = 0;
    if (!absolute) {
        if ((DWORD)(dir + 1 + lstrlenA(expanded)) >= capacity) return FALSE;
        lstrcpyA(full, context->installDir);
        if (dir && full[dir - 1] != '\\') lstrcatA(full, "\\");
    } else if ((DWORD)lstrlenA(expanded) >= capacity) {
        return FALSE;
    }
    lstrcatA(full, expanded);
    return TRUE;
}

LONG WINAPI ExtTargetPath(ExtensionContext* context, DWORD_PTR argument) {
    TargetPathRecord* record = (TargetPathRecord*)argument;
    char path[MAX_PATH], full[MAX_PATH];
    BOOL rewrite = SettingFor(context, "target", record->name, path) &&
                   FullTarget(context, path, full, record->capacity < MAX_PATH ? record->capacity : MAX_PATH);
    Begin("EXT_TARGET_PATH");
    Field("name", record->name);
    NumberField("capacity", (LONG)record->capacity);
    if (rewrite) {
        lstrcpyA(record->buffer, full);
        Field("rewritten", record->buffer);
    }
    End(context);
    return rewrite;
}

LONG WINAPI ExtIniEntry(ExtensionContext* context, DWORD_PTR argument) {
    IniEntryRecord* record = (IniEntryRecord*)argument;
    char value[MAX_PATH];
    Begin("EXT_INI_ENTRY");
    Field("file", record->file);
    Field("section", record->section);
    Field("key", record->key);
    Field("value", record->value);
    /* The value buffer has room for twice its text and a NUL. */
    if (SettingFor(context, "ini", record->key, value) && lstrlenA(value) <= 2 * lstrlenA(record->value)) {
        lstrcpyA(record->value, value);
        Field("changed", record->value);
    }
    End(context);
    return 0;
}

LONG WINAPI ExtRegistryEntry(ExtensionContext* context, DWORD_PTR argument) {
    RegistryEntryRecord* record = (RegistryEntryRecord*)argument;
    char data[MAX_PATH];
    DWORD room = record->type == REG_DWORD ? 4 : 2 * record->size + 1;
    Begin("EXT_REGISTRY_ENTRY");
    Field("root", RootName(record->root));
    Field("key", record->key);
    Field("name", record->name);
    NumberField("type", (LONG)record->type);
    NumberField("size", (LONG)record->size);
    if (record->type == REG_SZ) Field("data", record->data);
    else HexField("data", (const BYTE*)record->data, record->size);
    if (SettingFor(context, "registry", record->name, data)) {
        if (SameStart(data, "dword:", 6)) {
            /* Every data buffer holds 4 bytes at least. */
            DWORD number = (DWORD)Number(data + 6);
            CopyMemory(record->data, &number, 4);
            record->type = REG_DWORD;
            record->size = 4;
            NumberField("changed", (LONG)number);
        } else if ((DWORD)lstrlenA(data) < room) {
            lstrcpyA(record->data, data);
            record->type = REG_SZ;
            record->size = (DWORD)lstrlenA(data);
            Field("changed", record->data);
        }
    }
    End(context);
    return 0;
}

LONG WINAPI ExtFileEdit(ExtensionContext* context, DWORD_PTR argument) {
    FileEditRecord* record = (FileEditRecord*)argument;
    const char* edit = Setting(context, "file_edit");
    Begin("EXT_FILE_EDIT");
    Field("file", record->file);
    NumberField("position", (LONG)record->position);
    NumberField("length", (LONG)record->length);
    Field("text", record->text);
    if (edit && lstrcmpiA(edit, "skip") == 0) {
        record->length = 0;
        Field("changed", "skipped");
    } else if (edit) {
        record->position = (DWORD)Number(edit);
        NumberField("changed", (LONG)record->position);
    }
    End(context);
    return 0;
}

LONG WINAPI ExtCheckFolder(ExtensionContext* context, DWORD_PTR argument) {
    char part[MAX_PATH], answer[MAX_PATH];
    const char* value;
    LONG refused = 0;
    int n;
    for (n = 0; !refused && (value = SettingAt(context, "refuse", n)) != NULL; n++)
        if (Split(value, part, answer, MAX_PATH) && Contains(context->installDir, part)) refused = Number(answer);
    Begin("EXT_CHECK_FOLDER");
    NumberField("argument", (LONG)argument);
    Field("installDir", context->installDir);
    if (refused) NumberField("refused", refused);
    End(context);
    return refused;
}
