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
   still the first program's.

   With SETUPKIT_BOX_FOLDER (a folder) a test answers while it runs: box N
   is written to BOX_FOLDER\box-N.txt as "CAPTION | TEXT", and its answer
   is the button id the test then writes to BOX_FOLDER\answer-N.txt (within
   two minutes, or the program is ended).

   With SETUPKIT_FOLLOW_COPY=NAME, a program that started another one whose
   file name starts with NAME and ended (a setup that goes on from its copy
   in the temporary folder, "_inst") is followed into that one: its boxes
   are answered as well, "copy: FILE" is printed, and then the copy's "exit
   code N". (A program's first window may start Wine's desktop process too.) */
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MAX_FAMILY = 64 };
static DWORD childId;
static int following;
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

static char answers[256], boxFolder[MAX_PATH];
static char* nextAnswer = answers;
static int boxCount;

/* The answer to the box as the test gives it; 0 when it gives none. */
static int AnswerFor(HWND box, HANDLE process) {
    if (!boxFolder[0]) {
        if (!*nextAnswer) return 0;
        int id = (int)strtol(nextAnswer, &nextAnswer, 10);
        while (*nextAnswer == ',' || *nextAnswer == ' ') nextAnswer++;
        return id;
    }
    char path[MAX_PATH + 32], written[MAX_PATH + 32];
    snprintf(written, sizeof written, "%s\\box-%d.tmp", boxFolder, ++boxCount);
    snprintf(path, sizeof path, "%s\\box-%d.txt", boxFolder, boxCount);
    FILE* f = fopen(written, "w");
    if (!f) return 0;
    char caption[512], text[4096];
    GetWindowTextA(box, caption, sizeof caption);
    if (!GetDlgItemTextA(box, 0xFFFF, text, sizeof text)) text[0] = 0;
    fprintf(f, "%s | %s", caption, text);
    fclose(f);
    /* Renamed once complete: the test never reads half a box. */
    if (!MoveFileA(written, path)) return 0;
    snprintf(path, sizeof path, "%s\\answer-%d.txt", boxFolder, boxCount);
    for (int i = 0; i < 2400 && WaitForSingleObject(process, 50) == WAIT_TIMEOUT; i++) {
        f = fopen(path, "r");
        if (!f) continue;
        int id = 0;
        if (fscanf(f, "%d", &id) != 1) id = 0;
        fclose(f);
        if (id) return id;
    }
    return 0;
}

/* Answers the boxes of the process (and, when following, of the programs
   it starts) until they end; its exit code. */
static DWORD Watch(HANDLE process, DWORD id) {
    childId = id;
    familySize = 0;
    family[familySize++] = id;
    int running = 1, children = 0;
    while (running || children) {
        if (running) running = WaitForSingleObject(process, 100) == WAIT_TIMEOUT;
        else Sleep(100);
        if (following) children = FollowChildren();
        found = NULL;
        EnumWindows(FindBox, 0);
        if (!found) continue;
        int answer = AnswerFor(found, process);
        if (!answer) {
            PrintBox("unexpected message box", found);
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            HANDLE other = owner == id ? process : OpenProcess(PROCESS_TERMINATE, FALSE, owner);
            if (other) TerminateProcess(other, 0xDEAD);
            if (other && other != process) CloseHandle(other);
            if (owner != id) continue;
            break;
        }
        PrintBox("message box", found);
        PostMessageA(found, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), (LPARAM)GetDlgItem(found, answer));
        for (int i = 0; i < 100 && IsWindow(found) && IsWindowVisible(found); i++) Sleep(50);
    }
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    printf("exit code %ld\n", (long)code);
    fflush(stdout);
    return code;
}

/* A process named name... that the process `parent` started and that still runs. */
static HANDLE FindStarted(DWORD parent, const char* name, DWORD* id, char* exe, size_t size) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return NULL;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    HANDLE found = NULL;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
        const char* file = strrchr(entry.szExeFile, '\\') ? strrchr(entry.szExeFile, '\\') + 1 : entry.szExeFile;
        if (entry.th32ParentProcessID != parent || _strnicmp(file, name, strlen(name)) != 0) continue;
        found = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        *id = entry.th32ProcessID;
        snprintf(exe, size, "%s", entry.szExeFile);
    }
    CloseHandle(snapshot);
    return found;
}

int main(void) {
    static char line[32768], follow[64];
    DWORD n = GetEnvironmentVariableA("SETUPKIT_COMMAND_LINE", line, sizeof line);
    if (n == 0 || n >= sizeof line) {
        fprintf(stderr, "exit-code: SETUPKIT_COMMAND_LINE is not set\n");
        return 2;
    }
    SetEnvironmentVariableA("SETUPKIT_COMMAND_LINE", NULL);
    if (!GetEnvironmentVariableA("SETUPKIT_ANSWERS", answers, sizeof answers)) answers[0] = 0;
    if (!GetEnvironmentVariableA("SETUPKIT_BOX_FOLDER", boxFolder, sizeof boxFolder)) boxFolder[0] = 0;
    if (!GetEnvironmentVariableA("SETUPKIT_FOLLOW_COPY", follow, sizeof follow)) follow[0] = 0;
    SetEnvironmentVariableA("SETUPKIT_ANSWERS", NULL);
    SetEnvironmentVariableA("SETUPKIT_BOX_FOLDER", NULL);
    char children[4];
    following = GetEnvironmentVariableA("SETUPKIT_FOLLOW_CHILDREN", children, sizeof children) && children[0] == '1';
    SetEnvironmentVariableA("SETUPKIT_FOLLOW_CHILDREN", NULL);
    SetEnvironmentVariableA("SETUPKIT_FOLLOW_COPY", NULL);
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "exit-code: cannot start %s: error %lu\n", line, GetLastError());
        return 2;
    }
    CloseHandle(pi.hThread);
    Watch(pi.hProcess, pi.dwProcessId);
    CloseHandle(pi.hProcess);
    if (follow[0]) {
        char exe[MAX_PATH];
        DWORD id;
        HANDLE copy = FindStarted(pi.dwProcessId, follow, &id, exe, sizeof exe);
        if (copy) {
            printf("copy: %s\n", exe);
            Watch(copy, id);
            CloseHandle(copy);
        }
    }
    return 0;
}
