/* Test DLL: a library that somebody put beside a setup program, copied there
   under the name of a system library. Whenever a process loads it, it adds
   one line to NAME.dll.loaded beside itself:
     PROGRAM imported  the program's own import table names this library
     PROGRAM start     loaded as the process started, for another library
     PROGRAM run       loaded by name while the program ran (LoadLibrary)
   Wine's own libraries load two such names where Windows' load none:
   user32 imports version.dll, and uxtheme's delay-loaded msimg32.dll is
   looked for beside the program. So that the program can run on under
   Wine, the functions they call are passed on to the system's library of
   the name this copy has; everything else is missing, and a program that
   calls it fails. */
/* The system's declarations of the passed-on functions get other names:
   the ones here have other parameter types. */
#define GetFileVersionInfoSizeW system_GetFileVersionInfoSizeW
#define GetFileVersionInfoW system_GetFileVersionInfoW
#define VerQueryValueW system_VerQueryValueW
#define AlphaBlend system_AlphaBlend
#define TransparentBlt system_TransparentBlt
#define GradientFill system_GradientFill
#include <windows.h>
#undef GetFileVersionInfoSizeW
#undef GetFileVersionInfoW
#undef VerQueryValueW
#undef AlphaBlend
#undef TransparentBlt
#undef GradientFill

static HINSTANCE self;

/* The file name of this copy, within path. */
static const char* OwnName(char* path) {
    DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (!n || n >= MAX_PATH) return 0;
    const char* name = path + n;
    while (name > path && name[-1] != '\\' && name[-1] != '/') name--;
    return name;
}

static FARPROC SystemEntry(const char* function) {
    static HMODULE real;
    if (!real) {
        char own[MAX_PATH], path[2 * MAX_PATH];
        const char* name = OwnName(own);
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (!name || !n || n >= MAX_PATH) return 0;
        path[n] = '\\';
        lstrcpyA(path + n + 1, name);
        real = LoadLibraryA(path);
    }
    return real ? GetProcAddress(real, function) : 0;
}

#define PASS_ON(name, params, args)                         \
    __declspec(dllexport) DWORD WINAPI name params {        \
        typedef DWORD(WINAPI * Function) params;            \
        Function real = (Function)(void*)SystemEntry(#name); \
        return real ? real args : 0;                        \
    }

typedef void* P;
PASS_ON(GetFileVersionInfoSizeW, (P a, P b), (a, b))
PASS_ON(GetFileVersionInfoW, (P a, DWORD b, DWORD c, P d), (a, b, c, d))
PASS_ON(VerQueryValueW, (P a, P b, P c, P d), (a, b, c, d))
PASS_ON(AlphaBlend, (P a, int b, int c, int d, int e, P f, int g, int h, int i, int j, DWORD k),
        (a, b, c, d, e, f, g, h, i, j, k))
PASS_ON(TransparentBlt, (P a, int b, int c, int d, int e, P f, int g, int h, int i, int j, UINT k),
        (a, b, c, d, e, f, g, h, i, j, k))
PASS_ON(GradientFill, (P a, P b, ULONG c, P d, ULONG e, ULONG f), (a, b, c, d, e, f))

/* True when the import table of the process's program names this DLL. */
static BOOL ImportedByProgram(void) {
    char own[MAX_PATH];
    const char* name = OwnName(own);
    if (!name) return FALSE;
    const BYTE* base = (const BYTE*)GetModuleHandleA(0);
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir->VirtualAddress) return FALSE;
    for (const IMAGE_IMPORT_DESCRIPTOR* d = (const IMAGE_IMPORT_DESCRIPTOR*)(base + dir->VirtualAddress); d->Name; d++)
        if (lstrcmpiA((const char*)(base + d->Name), name) == 0) return TRUE;
    return FALSE;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    self = instance;
    char marker[MAX_PATH + 8], line[MAX_PATH + 16];
    DWORD n = GetModuleFileNameA(self, marker, MAX_PATH);
    if (!n || n >= MAX_PATH) return TRUE;
    lstrcatA(marker, ".loaded");
    DWORD length = GetModuleFileNameA(0, line, MAX_PATH);
    /* Windows passes a non-null reserved argument to the libraries that are
       loaded while the process starts. */
    lstrcpyA(line + length, !reserved ? " run\r\n" : ImportedByProgram() ? " imported\r\n" : " start\r\n");
    HANDLE f = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_ALWAYS, 0, 0);
    if (f == INVALID_HANDLE_VALUE) return TRUE;
    DWORD written;
    WriteFile(f, line, lstrlenA(line), &written, 0);
    CloseHandle(f);
    return TRUE;
}
