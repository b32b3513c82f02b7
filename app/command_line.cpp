#include "app/command_line.h"
#include "app/context.h"

static const char* SkipBlanks(const char* p) {
    while (*p == ' ') p++;
    return p;
}

const char* ReadArgumentPath(const char* p, char* dst, unsigned capacity) {
    unsigned n = 0;
    dst[0] = 0;
    p = SkipBlanks(p);
    char end = ' ';
    if (*p == '"') {
        end = '"';
        p++;
    }
    for (; *p && *p != end; p++)
        if (n + 1 < capacity) dst[n++] = *p;
    if (capacity) dst[n < capacity ? n : capacity - 1] = 0;
    if (end == '"' && *p == '"') p++;
    return p;
}

static char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void ParseCommandLine(const char* text) {
    if (!text) return;
    const char* p = SkipBlanks(text);
    while (*p == '-' || *p == '/') {
        char letter = Upper(p[1]);
        if (!letter) break;
        p += 2;
        switch (letter) {
        case 'A': gSetup.skipIfInstalled = true; break;
        case 'F': gSetup.forceRegistration = true; break;
        case 'H': gSetup.noTempRelaunch = true; break;
        case 'N': gSetup.runFinalPrograms = false; break;
        case 'V': gSetup.forceWizard = true; break;
        case 'B':
            gSetup.postRestartLanguage = 0;
            if (IsDigit(p[0])) {
                gSetup.postRestartLanguage = p[0] - '0';
                if (IsDigit(p[1])) gSetup.postRestartLanguage = gSetup.postRestartLanguage * 10 + (p[1] - '0');
            }
            break;
        case 'D':
            if (Upper(p[0]) == 'E' && Upper(p[1]) == 'L') gSetup.deleteSelfAtRestart = true;
            break;
        case 'R':
            if (*p == ' ' || *p == 0) gSetup.ignoreDataErrors = true;
            break;
        case 'S':
            p = ReadArgumentPath(p, gSetup.sourcePath, PATH_SIZE);
            break;
        }
        // Skip the rest of the option word; "-" or "/" starts the next option
        // directly, as in /A/H.
        while (*p && *p != ' ' && *p != '-' && *p != '/') p++;
        p = SkipBlanks(p);
    }
}
