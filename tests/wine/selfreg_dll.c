/* Test component: a self-registering DLL that records what was done to it
   under HKCU\Software\setupkit-tests\selfreg, in values named after the
   DLL's own path P:
     P    set by DllRegisterServer to "EXE|FOLDER": the program it ran in
          and the current folder then; deleted by DllUnregisterServer
     P*   the calls in order: R for each registration, U for each
          unregistration
   Built with CRASH defined, DllRegisterServer faults after recording its
   call. The path names the copy that was loaded, so tests in different
   folders do not meet. */
#include <windows.h>
#include <string.h>

static HMODULE self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

static HKEY OpenLog(char* path) {
    HKEY key;
    GetModuleFileNameA(self, path, MAX_PATH);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\setupkit-tests\\selfreg", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                        &key, NULL) != ERROR_SUCCESS)
        return NULL;
    return key;
}

static void AppendCall(HKEY key, const char* path, char letter) {
    char name[MAX_PATH + 2], calls[256] = "";
    DWORD size = sizeof calls - 2;
    strcpy(name, path);
    strcat(name, "*");
    if (RegQueryValueExA(key, name, NULL, NULL, (BYTE*)calls, &size) != ERROR_SUCCESS) calls[0] = 0;
    size_t n = strlen(calls);
    calls[n] = letter;
    calls[n + 1] = 0;
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)calls, (DWORD)n + 2);
}

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void) {
    char path[MAX_PATH], value[2 * MAX_PATH + 2], folder[MAX_PATH];
    HKEY key = OpenLog(path);
    if (!key) return E_FAIL;
    GetModuleFileNameA(NULL, value, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, folder);
    strcat(value, "|");
    strcat(value, folder);
    RegSetValueExA(key, path, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
    AppendCall(key, path, 'R');
    RegCloseKey(key);
#ifdef CRASH
    *(volatile int*)0 = 1;
#endif
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void) {
    char path[MAX_PATH];
    HKEY key = OpenLog(path);
    if (!key) return E_FAIL;
    RegDeleteValueA(key, path);
    AppendCall(key, path, 'U');
    RegCloseKey(key);
    return S_OK;
}
