/* Test helper: holds a file open the way a running program does, so that
   an installer meets a target in use.
     hold-open FILE READY STOP SECONDS
   Opens FILE for reading without sharing, creates READY once it holds it,
   and closes it when STOP appears or SECONDS have passed. Exit code 0, or
   1 when FILE cannot be opened. */
#include <windows.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (held == INVALID_HANDLE_VALUE) return 1;
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    DWORD end = GetTickCount() + 1000u * (DWORD)atoi(argv[4]);
    while (GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES && (LONG)(end - GetTickCount()) > 0) Sleep(20);
    CloseHandle(held);
    return 0;
}
