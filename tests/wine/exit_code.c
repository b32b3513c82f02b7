/* Test helper: runs the command line given in SETUPKIT_COMMAND_LINE, waits
   for it and prints "exit code N" with the program's full exit code. Wine
   hands a Windows exit code to Unix cut to 8 bits, and a setup program may
   end with a larger one (the number of its failure text). The command line
   goes through the environment so that it reaches the program unchanged.

   Message boxes of the program are answered from SETUPKIT_ANSWERS, a list of
   button ids ("1" OK, "6" Yes, "7" No, ...) used in order; each box is
   printed as "message box: CAPTION | TEXT". A box with no answer left ends
   the program, so that a test fails instead of waiting for somebody.

   With SETUPKIT_FOLLOW_CHILDREN=1 the boxes of the programs it starts (and
   theirs) are answered as well, and the helper waits for them to end too:
   for a program that continues from a copy of itself. The exit code is
   still the first program's. */
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MAX_FAMILY = 64 };
static DWORD childId;
static DWORD family[MAX_FAMILY];
static int familySize;
static HWND found;

static int InFamily(DWORD pid) {
    for (int i = 0; i < familySize; i++)
        if (family[i] == pid) return 1;
    return 0;
}

/* Adds the running descendants of the family to it; true when one of them
   (not counting the first program) still runs. */
static int FollowChildren(void) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    int running = 0;
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == childId) continue;
        if (!InFamily(entry.th32ProcessID) && InFamily(entry.th32ParentProcessID) && familySize < MAX_FAMILY)
            family[familySize++] = entry.th32ProcessID;
        if (InFamily(entry.th32ProcessID)) running = 1;
    }
    CloseHandle(snapshot);
    return running;
}

static BOOL CALLBACK FindBox(HWND window, LPARAM unused) {
    DWORD pid = 0;
    char cls[32];
    (void)unused;
    GetWindowThreadProcessId(window, &pid);
    if (!InFamily(pid) || !IsWindowVisible(window)) return TRUE;
    if (!GetClassNameA(window, cls, sizeof cls) || strcmp(cls, "#32770") != 0) return TRUE;
    found = window;
    return FALSE;
}

/* Prints the box with its line breaks written as \n. */
static void PrintBox(const char* prefix, HWND box) {
    char caption[512], text[4096];
    GetWindowTextA(box, caption, sizeof caption);
    if (!GetDlgItemTextA(box, 0xFFFF, text, sizeof text)) text[0] = 0;
    printf("%s: %s | ", prefix, caption);
    for (const char* p = text; *p; p++) {
        if (*p == '\n') fputs("\\n", stdout);
        else if (*p != '\r') putchar(*p);
    }
    putchar('\n');
    fflush(stdout);
}

int main(void) {
    static char line[32768], answers[256];
    DWORD n = GetEnvironmentVariableA("SETUPKIT_COMMAND_LINE", line, sizeof line);
    if (n == 0 || n >= sizeof line) {
        fprintf(stderr, "exit-code: SETUPKIT_COMMAND_LINE is not set\n");
        return 2;
    }
    SetEnvironmentVariableA("SETUPKIT_COMMAND_LINE", NULL);
    if (!GetEnvironmentVariableA("SETUPKIT_ANSWERS", answers, sizeof answers)) answers[0] = 0;
    SetEnvironmentVariableA("SETUPKIT_ANSWERS", NULL);
    char follow[4];
    int following = GetEnvironmentVariableA("SETUPKIT_FOLLOW_CHILDREN", follow, sizeof follow) && follow[0] == '1';
    SetEnvironmentVariableA("SETUPKIT_FOLLOW_CHILDREN", NULL);
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "exit-code: cannot start %s: error %lu\n", line, GetLastError());
        return 2;
    }
    childId = pi.dwProcessId;
    family[familySize++] = childId;
    char* next = answers;
    int running = 1, children = 0;
    while (running || children) {
        if (running) running = WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT;
        else Sleep(100);
        if (following) children = FollowChildren();
        found = NULL;
        EnumWindows(FindBox, 0);
        if (!found) continue;
        if (!*next) {
            PrintBox("unexpected message box", found);
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            HANDLE process = owner == childId ? pi.hProcess : OpenProcess(PROCESS_TERMINATE, FALSE, owner);
            if (process) TerminateProcess(process, 0xDEAD);
            if (process && process != pi.hProcess) CloseHandle(process);
            if (owner != childId) continue;
            break;
        }
        int id = (int)strtol(next, &next, 10);
        while (*next == ',' || *next == ' ') next++;
        PrintBox("message box", found);
        PostMessageA(found, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(found, id));
        for (int i = 0; i < 100 && IsWindow(found) && IsWindowVisible(found); i++) Sleep(50);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    printf("exit code %ld\n", (long)code);
    return 0;
}
