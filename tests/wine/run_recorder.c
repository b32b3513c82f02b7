/* Test helper: a program for setups to run, which writes down how it was
   started. Each start appends one record to the file named by the
   environment variable SETUPKIT_RECORD (else to its own path + ".rec"):
     run NAME          its own file name, as started (the copy that ran)
     line TEXT         its whole command line
     folder PATH       its current folder
     arg TEXT          each argument
     file PATH         the long path of an argument that names a file
   and an empty line; one write per record, so that records of programs
   running at the same time do not mix. Arguments it acts on:
     hold=PATH   after writing, waits until PATH exists (at most 60 s)
     exit=N      ends with exit code N
   Exit code 0 otherwise, 3 when the record cannot be written.
   Built with UNINSTALLER (uninstall-recorder) it stands in for an earlier
   installation's uninstaller, which a setup starts with fixed arguments:
   it also writes
     beside NAME       each file in its own folder at that moment
   and ends with the exit code in SETUPKIT_UNINSTALL_EXIT (0 when unset). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char record[65536];
static size_t used;

static void Add(const char* key, const char* value) {
    size_t n = strlen(key) + strlen(value) + 3;
    if (used + n >= sizeof record) return;
    used += (size_t)sprintf(record + used, "%s %s\r\n", key, value);
}

int main(int argc, char** argv) {
    char self[MAX_PATH], folder[MAX_PATH], target[MAX_PATH + 8], path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, self, sizeof self);
    if (n == 0 || n >= sizeof self) return 3;
    const char* name = strrchr(self, '\\') ? strrchr(self, '\\') + 1 : self;
    Add("run", name);
    Add("line", GetCommandLineA());
    if (!GetCurrentDirectoryA(sizeof folder, folder)) folder[0] = 0;
    Add("folder", folder);
    const char* hold = NULL;
    int code = 0;
    for (int i = 1; i < argc; i++) {
        Add("arg", argv[i]);
        DWORD attributes = GetFileAttributesA(argv[i]);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DWORD m = GetLongPathNameA(argv[i], path, sizeof path);
            if (m && m < sizeof path) Add("file", path);
        }
        if (strncmp(argv[i], "hold=", 5) == 0) hold = argv[i] + 5;
        if (strncmp(argv[i], "exit=", 5) == 0) code = atoi(argv[i] + 5);
    }
#ifdef UNINSTALLER
    char pattern[MAX_PATH + 2], exit[16];
    strcpy(pattern, self);
    strcpy(strrchr(pattern, '\\') + 1, "*");
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find != INVALID_HANDLE_VALUE) {
        do
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Add("beside", found.cFileName);
        while (FindNextFileA(find, &found));
        FindClose(find);
    }
    n = GetEnvironmentVariableA("SETUPKIT_UNINSTALL_EXIT", exit, sizeof exit);
    if (n > 0 && n < sizeof exit) code = atoi(exit);
#endif
    if (used + 3 < sizeof record) used += (size_t)sprintf(record + used, "\r\n");
    n = GetEnvironmentVariableA("SETUPKIT_RECORD", target, sizeof target);
    if (n == 0 || n >= sizeof target) sprintf(target, "%s.rec", self);
    HANDLE out = CreateFileA(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    if (out == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    BOOL ok = WriteFile(out, record, (DWORD)used, &written, NULL) && written == used;
    CloseHandle(out);
    if (!ok) return 3;
    DWORD end = GetTickCount() + 60000;
    while (hold && GetFileAttributesA(hold) == INVALID_FILE_ATTRIBUTES && (LONG)(end - GetTickCount()) > 0) Sleep(20);
    return code;
}
