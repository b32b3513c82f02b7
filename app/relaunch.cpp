#include "app/relaunch.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/file_io.h"
#include "package/reader.h"
#include "system/path_variables.h"
#include "system/registration.h"

HANDLE CreateUniqueTempFile(char* buffer, const char* pattern) {
    char folder[PATH_SIZE];
    DWORD n = GetTempPathA(PATH_SIZE, folder);
    if (n == 0 || n >= PATH_SIZE - 16) return INVALID_HANDLE_VALUE;
    AddTrailingBackslash(folder);
    uint32_t at = StrLen(folder);
    for (uint32_t i = 1; i <= 998; i++) {
        CopyString(buffer, folder, PATH_SIZE);
        FormatNumber(buffer + at, PATH_SIZE - at, pattern, i);
        // CREATE_NEW refuses a name that exists, so nothing of anyone else's
        // is ever taken over, and no other process can open the file until
        // it is closed.
        HANDLE h = CreateFileA(buffer, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
        if (h != INVALID_HANDLE_VALUE) return h;
    }
    buffer[0] = 0;
    return INVALID_HANDLE_VALUE;
}

namespace {

const uint32_t COPY_CHUNK = 65536;

// The first length bytes of from into to.
bool CopyLeadingBytes(HANDLE from, HANDLE to, uint32_t length) {
    uint8_t* buffer = (uint8_t*)AllocZeroed(COPY_CHUNK);
    bool ok = buffer && SeekFromStart(from, 0) == 0;
    while (ok && length > 0) {
        uint32_t n = length < COPY_CHUNK ? length : COPY_CHUNK;
        ok = ReadExact(from, buffer, n) == 0 && WriteExact(to, buffer, n) == 0;
        length -= n;
    }
    FreeMemory(buffer);
    return ok;
}

// The program image and the package blocks of the setup file, without the
// files' data: the copy reads that from the setup file, or needs none after
// the restart.
bool WriteCopy(HANDLE copy, bool afterRestart) {
    HANDLE source = OpenExistingFile(gSetup.sourcePath, OPEN_READ);
    if (source == INVALID_HANDLE_VALUE) return false;
    uint32_t length = afterRestart ? gSetup.fileDataOffset : FindFileDataOffset(source);
    bool ok = length != 0 && CopyLeadingBytes(source, copy, length);
    CloseFileHandle(source);
    return ok;
}

// Starts the copy at tempPath by its full path, showing itself as this
// process was asked to. It starts in the temporary folder: a current folder
// on the medium would keep the medium in use.
bool StartCopy(char* line, int showCommand) {
    char folder[PATH_SIZE];
    CopyString(folder, gSetup.tempPath, PATH_SIZE);
    FindLastChar(folder, '\\')[1] = 0;
    STARTUPINFOA startup;
    ZeroBytes(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    if (showCommand != SW_SHOWDEFAULT) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = (WORD)showCommand;
    }
    PROCESS_INFORMATION process;
    if (!CreateProcessA(gSetup.tempPath, line, 0, 0, FALSE, NORMAL_PRIORITY_CLASS, 0, folder, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace

// " /X" and the quoted path when the run was given one.
static void AppendPathOption(char* line, uint32_t size, const char* option, const char* path) {
    if (!path[0]) return;
    AppendString(line, option, size);
    AppendQuoted(line, size, path);
}

bool LaunchTempCopy(int showCommand, bool afterRestart) {
    HANDLE copy = CreateUniqueTempFile(gSetup.tempPath, "_inst%d.exe");
    if (copy == INVALID_HANDLE_VALUE) return false;
    // Written through the handle that shares nothing: nobody can open the
    // copy before it is complete.
    bool ok = WriteCopy(copy, afterRestart);
    CloseFileHandle(copy);

    // Both paths quoted: the temporary folder often has blanks in it.
    char line[5 * PATH_SIZE];
    line[0] = 0;
    AppendQuoted(line, sizeof(line), gSetup.tempPath);
    if (afterRestart) {
        char options[16];
        wsprintfA(options, " /B%d /DEL", gSetup.currentLanguage + 1);
        AppendString(line, options, sizeof(line));
    } else {
        AppendString(line, " /S", sizeof(line));
        AppendQuoted(line, sizeof(line), gSetup.sourcePath);
        AppendString(line, " /DEL", sizeof(line));
        // The options this run was started with go on with the copy.
        if (gSetup.forceRegistration) AppendString(line, " /F", sizeof(line));
        if (gSetup.ignoreDataErrors) AppendString(line, " /R", sizeof(line));
        if (gSetup.forceWizard) AppendString(line, " /V", sizeof(line));
        if (gSetup.quietInstall) AppendString(line, " /Q", sizeof(line));
        if (gSetup.keepWindowsRunning) AppendString(line, " /K", sizeof(line));
        AppendPathOption(line, sizeof(line), " /T", gSetup.targetFolder);
        AppendPathOption(line, sizeof(line), " /L", gSetup.logPath);
    }
    if (!gSetup.runFinalPrograms) AppendString(line, " /N", sizeof(line));
    if (ok) ok = afterRestart ? AddRunOnceCommand(line, 0) : StartCopy(line, showCommand);
    // A copy that nobody starts would stay behind for good; a relaunch that
    // did not start continues from the medium.
    if (!ok) DeleteFileA(gSetup.tempPath);
    return ok;
}
