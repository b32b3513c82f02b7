/* Test helper: holds a file open the way another program does, so that an
   installer meets a target in use.
     hold-open FILE READY STOP SECONDS [SHARE]
   Opens FILE for reading, sharing what SHARE names (r read, w write,
   d delete; nothing by default), creates READY once it holds it, and
   closes it when STOP appears or SECONDS have passed. FILE "-" holds
   nothing: the program itself, copied to a target and run, is then the
   file in use. Exit code 0, or 1 when FILE cannot be opened. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
    DWORD share = 0;
    if (argc == 6) {
        if (strchr(argv[5], 'r')) share |= FILE_SHARE_READ;
        if (strchr(argv[5], 'w')) share |= FILE_SHARE_WRITE;
        if (strchr(argv[5], 'd')) share |= FILE_SHARE_DELETE;
    }
    HANDLE held = NULL;
    if (strcmp(argv[1], "-") != 0) {
        held = CreateFileA(argv[1], GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL);
        if (held == INVALID_HANDLE_VALUE) return 1;
    }
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    DWORD end = GetTickCount() + 1000u * (DWORD)atoi(argv[4]);
    while (GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES && (LONG)(end - GetTickCount()) > 0) Sleep(20);
    if (held) CloseHandle(held);
    return 0;
}
