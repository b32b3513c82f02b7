/* Test helper: stands in for the regtlib tool, which Wine does not have.
   Copied into the system folder as regtlib.exe, it appends its arguments
   (the command line after the program's name) and a line break to the
   value "Calls" of HKCU\Software\setupkit-tests\regtlib, and exits 0. */
#include <windows.h>
#include <string.h>

int main(void) {
    const char* p = GetCommandLineA();
    if (*p == '"') {
        for (p++; *p && *p != '"'; p++) {}
        if (*p) p++;
    } else {
        while (*p && *p != ' ') p++;
    }
    while (*p == ' ') p++;
    static char calls[8192];
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\setupkit-tests\\regtlib", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return 1;
    DWORD size = sizeof calls;
    if (RegQueryValueExA(key, "Calls", NULL, NULL, (BYTE*)calls, &size) != ERROR_SUCCESS) calls[0] = 0;
    if (strlen(calls) + strlen(p) + 2 < sizeof calls) {
        strcat(calls, p);
        strcat(calls, "\n");
    }
    RegSetValueExA(key, "Calls", 0, REG_SZ, (const BYTE*)calls, (DWORD)strlen(calls) + 1);
    RegCloseKey(key);
    return 0;
}
