// The uninstall log: blocks in the package's block form, appended to the
// installed uninstaller, that tell it what the installation made.
#pragma once
#include <stdint.h>
#include "format/layout.h"

// The log is gathered in memory and joins the uninstaller in one checked
// append, so a failure never leaves half a log behind.
struct UninstallLog {
    uint8_t* data;
    uint32_t size;
    uint32_t capacity;
    bool failed;        // out of memory: the log is incomplete
};

void WriteLogBytes(UninstallLog* log, const void* bytes, uint32_t n);
// u16 length, then the characters without a terminator.
void WriteLogString(UninstallLog* log, const char* text);
// Folder, name and flags of the target in workPath; a folder inside
// uninstallerDir is written relative to it ("." or ".\sub").
void WriteFileRecord(UninstallLog* log, uint8_t flags);
// Depth, folder, actual folder and name of a shortcut saved at linkPath,
// whose first n characters are its folder with the final backslash.
void WriteShortcutRecord(UninstallLog* log, uint8_t depth, const char* linkPath, uint32_t n, const char* actual);
// Writes a block header and a u32 record count of 0; returns the block's
// position for EndLogBlock, which fills in its size and the count.
uint32_t BeginLogBlock(UninstallLog* log, uint16_t id);
void EndLogBlock(UninstallLog* log, uint32_t block, uint32_t count);
void WriteLogEnd(UninstallLog* log);
void FreeLog(UninstallLog* log);

// True when the 8 bytes are the end block that closes an uninstall log.
bool IsLogEnd(const uint8_t* header);
// True when the file ends with an end block: an uninstaller that carries
// a log, or a log file beside one.
bool CarriesUninstallLog(const char* path);

// The log file beside the uninstaller at path, into a 260-byte buffer: its
// name with ".dat" for its extension. False when that does not fit.
bool BesideLogPath(const char* uninstaller, char* out);
// Reads the blocks behind the program image of the uninstaller at path,
// its end block included, into the empty log: true when they are whole
// logs, every length within the file, closed by the end block.
bool ReadLogBehindProgram(const char* path, UninstallLog* log);

// Appends the log, which ends with its end block, to the uninstaller at
// path, in place of the end block of an earlier log. Returns 0, or the
// errorState of the failure with the file left as it was.
int AppendLogToUninstaller(const char* path, const UninstallLog* log);
// Writes the log into the log file at path: behind the logs it holds when
// extend is set and it carries some, otherwise as the whole file. Returns
// 0, or the errorState of the failure with an extended file as it was and
// a new one removed.
int WriteLogBeside(const char* path, const UninstallLog* log, bool extend);
