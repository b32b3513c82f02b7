#include "app/command_line.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/messages.h"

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

// The first word that was not understood is the one the help names.
static void NotUnderstood(const char* word) {
    if (gSetup.commandLineHelp == HELP_NOT_UNDERSTOOD) return;
    gSetup.commandLineHelp = HELP_NOT_UNDERSTOOD;
    unsigned n = 0;
    while ((unsigned char)word[n] > ' ' && n + 1 < sizeof(gSetup.unknownOption)) n++;
    CopyBytes(gSetup.unknownOption, word, n);
    gSetup.unknownOption[n] = 0;
}

// The path of /T or /L: "=" and the path, or the path in quotes, right
// after the letter; made absolute now, since the run changes its current
// folder. Other forms (/LOG=..., /T C:\...) are not understood, and neither
// is a path that would have to be cut short.
static const char* ReadFullPath(const char* p, char* dst, bool* understood) {
    char given[WORK_PATH_SIZE];
    given[0] = 0;
    if (*p == '"' || (*p == '=' && (unsigned char)*++p > ' ')) p = ReadArgumentPath(p, given, sizeof(given));
    DWORD n = given[0] && StrLen(given) < PATH_SIZE ? GetFullPathNameA(given, PATH_SIZE, dst, 0) : 0;
    *understood = n > 0 && n < PATH_SIZE;
    if (!*understood) dst[0] = 0;
    return p;
}

void ParseCommandLine(const char* text) {
    if (!text) return;
    const char* p = SkipBlanks(text);
    while (*p == '-' || *p == '/') {
        const char* word = p;
        char letter = Upper(p[1]);
        if (!letter) break;
        p += 2;
        bool understood = true;
        switch (letter) {
        case 'A': gSetup.skipIfInstalled = true; break;
        case 'F': gSetup.forceRegistration = true; break;
        case 'H': gSetup.noTempRelaunch = true; break;
        case 'K': gSetup.keepWindowsRunning = true; break;
        case 'N': gSetup.runFinalPrograms = false; break;
        case 'Q': gSetup.quietInstall = true; break;
        case 'V': gSetup.forceWizard = true; break;
        case '?':
            if (gSetup.commandLineHelp == HELP_NONE) gSetup.commandLineHelp = HELP_ASKED;
            break;
        case 'B':
            gSetup.postRestartLanguage = 0;
            if (IsDigit(p[0])) {
                gSetup.postRestartLanguage = p[0] - '0';
                if (IsDigit(p[1])) gSetup.postRestartLanguage = gSetup.postRestartLanguage * 10 + (p[1] - '0');
            }
            break;
        case 'D':
            // Anything but /DEL is another program's folder option (/D=, /DIR=).
            if (Upper(p[0]) == 'E' && Upper(p[1]) == 'L') gSetup.deleteSelfAtRestart = true;
            else understood = false;
            break;
        case 'L': p = ReadFullPath(p, gSetup.logPath, &understood); break;
        case 'R':
            if (*p == ' ' || *p == 0) gSetup.ignoreDataErrors = true;
            break;
        case 'S':
            p = ReadArgumentPath(p, gSetup.sourcePath, PATH_SIZE);
            break;
        case 'T': p = ReadFullPath(p, gSetup.targetFolder, &understood); break;
        default: understood = false; break;
        }
        if (!understood) NotUnderstood(word);
        // Skip the rest of the option word; "-" or "/" starts the next option
        // directly, as in /A/H.
        while (*p && *p != ' ' && *p != '-' && *p != '/') p++;
        p = SkipBlanks(p);
    }
    // The first word that is not an option ends the options: a folder with
    // a blank outside quotes, for one, would otherwise install elsewhere.
    if ((unsigned char)*p > ' ') NotUnderstood(p);
}

static const char kHelp[] =
    "setup [options]\n\n"
    "/Q\tinstall without any window or question\n"
    "/T\"folder\"\tinstall into this folder (also /T=folder)\n"
    "/L\"file\"\tadd a log of the installation to this file (also /L=file)\n"
    "/K\tnever restart Windows; exit code -2 says a restart is needed\n"
    "/V\tshow the wizard of a setup that installs silently\n"
    "/A\tend at once when the product is installed already\n"
    "/F\tregister components also when their file was in place\n"
    "/N\tdo not run the programs offered at the end\n"
    "/R\taccept file data that fails its check without asking\n"
    "/H\tdo not run from a temporary copy when started from a CD\n"
    "/S\"file\"\tread the setup package from this file\n"
    "/DEL\tdelete this program at the next restart of Windows\n"
    "/B<n>\tthe run after a restart, with language set n\n"
    "/?\tthis list\n\n"
    "Exit codes: 0 done, -1 setup could not start, -2 Windows must be restarted, "
    "-3 command line not understood, 1000 a Windows error, any other: the number "
    "of the error message that ended the installation.";

void ShowCommandLineHelp() {
    char text[sizeof(kHelp) + 64];
    bool odd = gSetup.commandLineHelp == HELP_NOT_UNDERSTOOD;
    FormatText(text, sizeof(text), odd ? "Not understood: %s\n\n" : "", gSetup.unknownOption);
    AppendString(text, kHelp, sizeof(text));
    const char* caption = LookupMessage(MSG_GROUP_GENERAL, 0);
    MessageBoxA(0, text, *caption ? caption : "Setup", odd ? MB_ICONWARNING : MB_ICONINFORMATION);
}
