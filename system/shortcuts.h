// Shortcuts of the file list, in the program group and on the desktop.
#pragma once
#include "system/uninstall_log.h"

// Creates the shortcuts of the current file list; with a log, their
// records go into a block of it.
void CreateEntryShortcuts(UninstallLog* log);

// Whether this user can create keys under HKEY_LOCAL_MACHINE: the test for
// everything that asks for all users (shortcuts, registry root index 4).
bool IsMachineWritable();
