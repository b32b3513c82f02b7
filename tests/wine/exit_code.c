/* Test helper: runs the command line given in SETUPKIT_COMMAND_LINE, waits
   for it and prints "exit code N" with the program's full exit code. Wine
   hands a Windows exit code to Unix cut to 8 bits, and a setup program may
   end with a larger one (the number of its failure text). The command line
   goes through the environment so that it reaches the program unchanged. */
#include <windows.h>
#include <stdio.h>

int main(void) {
    static char line[32768];
    DWORD n = GetEnvironmentVariableA("SETUPKIT_COMMAND_LINE", line, sizeof line);
    if (n == 0 || n >= sizeof line) {
        fprintf(stderr, "exit-code: SETUPKIT_COMMAND_LINE is not set\n");
        return 2;
    }
    SetEnvironmentVariableA("SETUPKIT_COMMAND_LINE", NULL);
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "exit-code: cannot start %s: error %lu\n", line, GetLastError());
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    printf("exit code %ld\n", (long)code);
    return 0;
}
