// Path variables: names between two "#" that stand for system folders and
// setup facts, such as #InstallDir# or #AppData#.
#pragma once
#include <stdint.h>

enum { EXPAND_WORK_SIZE = 65500 };

// Returns the length of the whole expansion; dst (may be src, may be null)
// receives at most capacity - 1 characters of it.
uint32_t ExpandPathVariables(char* dst, const char* src, uint32_t capacity);
// The buffer holds "#Name#" and receives its value (capacity 260).
void GetVariableValue(char* buffer);
bool GetSpecialFolder(char* buffer, int csidl);
// The file-system path of a shell item list into buffer (260 bytes); the
// list is released through the shell's allocator. False when it has none.
struct _ITEMIDLIST;
bool TakePathOfItems(struct _ITEMIDLIST* items, char* buffer);
void AddTrailingBackslash(char* path);     // 260-byte buffer
void RemoveTrailingBackslash(char* path);
// Makes the folder of path (up to its last backslash) the current folder.
// saved (260 bytes) receives the current folder first, empty when it is
// unknown; SetCurrentDirectoryA(saved) returns there.
void EnterFolderOf(const char* path, char* saved);
