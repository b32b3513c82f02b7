// Shortcuts of the file list, in the program group and on the desktop.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "system/uninstall_log.h"

// Creates the shortcuts of the current file list; with a log, their
// records go into a block of it.
void CreateEntryShortcuts(UninstallLog* log);

// Deletes the shortcut files the log's shortcut blocks list: an
// installation whose log cannot be written leaves none behind.
void RemoveLoggedShortcuts(const UninstallLog* log);

// One shortcut to target in the folder of a folder-list element; true when
// its file was saved. Recorded in log when one is given.
bool CreateShortcut(const char* target, const char* element, const char* linkName, const char* arguments,
                    const char* iconFile, uint16_t iconIndex, uint32_t showMode, bool allUsers, UninstallLog* log);

// Saves a shell link at linkPath (260 bytes), whose extension takes the one
// the shell really used; actual receives the path it reports, or "".
HRESULT SaveShellLink(char* actual, const char* target, char* linkPath, const char* arguments,
                      const char* iconFile, uint16_t iconIndex, uint32_t showMode);

// The folder the shell really saved a link in when it is not the one asked
// for (Vista and later redirect some folders); "" otherwise. The name of
// linkPath starts after its first n characters.
void ActualShortcutFolder(char* folder, const char* actual, const char* linkPath, uint32_t n, const char* linkName);

// relative below the install folder, or below the setup's own folder for an
// entry that stays on the source medium; "" when relative is empty.
void EntryRelativePath(char* dst, const char* relative, uint32_t entryFlags);

// Whether this user can create keys under HKEY_LOCAL_MACHINE: the test for
// everything that asks for all users (shortcuts, registry root index 4).
bool IsMachineWritable();
