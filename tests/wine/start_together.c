/* Test helper: starts programs at the same moment and tells what each did.
     start-together SECONDS CLASS PROGRAM...
   Every PROGRAM (a path, run without arguments) is created suspended and
   then all are resumed one right after the other, so that none of them is
   a step ahead. Each is then watched until it has ended or shows a visible
   top-level window of the window class CLASS ("RozeRoClass" for a setup's
   main window, "#32770" for a dialog), for at most SECONDS; programs still
   running then are ended. Prints one line per program, in the order given:
     program I: window|no-window, exit N|running
   Exit code 0, or 2 when a program cannot be started. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#define MAX_PROGRAMS 16

static const char* watched;
static DWORD ids[MAX_PROGRAMS];
static BOOL windows[MAX_PROGRAMS];
static int count;

static BOOL CALLBACK NoteWindow(HWND window, LPARAM unused) {
    DWORD pid = 0;
    char cls[32];
    (void)unused;
    GetWindowThreadProcessId(window, &pid);
    if (!IsWindowVisible(window) || !GetClassNameA(window, cls, sizeof cls) || lstrcmpA(cls, watched) != 0)
        return TRUE;
    for (int i = 0; i < count; i++)
        if (ids[i] == pid) windows[i] = TRUE;
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc < 4 || argc - 3 > MAX_PROGRAMS) {
        fprintf(stderr, "usage: start-together SECONDS CLASS PROGRAM...\n");
        return 2;
    }
    DWORD limit = 1000u * (DWORD)atoi(argv[1]);
    watched = argv[2];
    count = argc - 3;
    PROCESS_INFORMATION pi[MAX_PROGRAMS];
    for (int i = 0; i < count; i++) {
        char line[MAX_PATH + 3];
        STARTUPINFOA si;
        ZeroMemory(&si, sizeof si);
        si.cb = sizeof si;
        wsprintfA(line, "\"%s\"", argv[i + 3]);
        if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &si, &pi[i])) {
            fprintf(stderr, "start-together: cannot start %s: error %lu\n", argv[i + 3], GetLastError());
            for (int j = 0; j < i; j++) TerminateProcess(pi[j].hProcess, 1);
            return 2;
        }
        ids[i] = pi[i].dwProcessId;
    }
    for (int i = 0; i < count; i++) ResumeThread(pi[i].hThread);

    DWORD start = GetTickCount();
    for (;;) {
        EnumWindows(NoteWindow, 0);
        int open = 0;
        for (int i = 0; i < count; i++)
            if (!windows[i] && WaitForSingleObject(pi[i].hProcess, 0) == WAIT_TIMEOUT) open++;
        if (!open || GetTickCount() - start > limit) break;
        Sleep(20);
    }
    for (int i = 0; i < count; i++) {
        DWORD code = STILL_ACTIVE;
        BOOL ended = WaitForSingleObject(pi[i].hProcess, 0) == WAIT_OBJECT_0;
        if (ended) GetExitCodeProcess(pi[i].hProcess, &code);
        else TerminateProcess(pi[i].hProcess, 0xDEAD);
        if (ended) printf("program %d: %s, exit %ld\n", i, windows[i] ? "window" : "no-window", (long)code);
        else printf("program %d: %s, running\n", i, windows[i] ? "window" : "no-window");
    }
    for (int i = 0; i < count; i++) {
        WaitForSingleObject(pi[i].hProcess, INFINITE);
        CloseHandle(pi[i].hThread);
        CloseHandle(pi[i].hProcess);
    }
    fflush(stdout);
    return 0;
}
