// Creating the chain of folders a path needs, and what a pass over the file
// list knows of the folder of its targets.
#pragma once
#include <windows.h>

// Creates every folder of path up to its last backslash; true when one
// could neither be created nor found.
bool CreateFolderPath(const char* path);

// Attributes of the file at path, INVALID_FILE_ATTRIBUTES when there is
// none. A pass over the file list remembers the folder of its last target:
// a folder that was not there holds no target, also once the pass has made
// it, so its targets need no look of their own (Wine looks for an absent
// name by reading the whole folder).
DWORD LookAtTarget(const char* path);
// Starts a new pass: the folders may have changed since the last one.
void ForgetTargetFolder();
