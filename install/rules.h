// What happens to an existing target: replaced, kept, placed beside a locked
// file or deferred to the next restart, and the questions that decide it.
#pragma once
#include <windows.h>
#include <stdint.h>

// attributes: the file's as a look found them (INVALID_FILE_ATTRIBUTES:
// there is none), so that a caller who looked already asks no second time.
bool IsFileInUse(const char* path, DWORD attributes);
inline bool IsFileInUse(const char* path) { return IsFileInUse(path, GetFileAttributesA(path)); }
// Moves the finished temporary file onto workPath and sets the entry's
// installStatus: 23 replaced, 25 new, 500 deferred or 27 not placed.
// attributes: the target's, as above.
void PlaceFile(uint8_t* entry, const char* temp, DWORD attributes);
void PlaceFile(uint8_t* entry, const char* temp);
// Gives the file open in `file` (with delete access) the name `target`,
// which must not exist. False, and nothing changed, when that cannot be
// done this way (Windows 9x, a network path, a name that came meanwhile).
bool RenameOpenFile(HANDLE file, const char* target);
// temp replaces workPath at the next restart: status 500, or 27 when
// Windows takes no such order.
bool DeferReplacement(uint8_t* entry, const char* temp);
// Renames the locked file at workPath to a free side name (app_000.dll ...,
// written to side, 260 bytes) that is deleted at the next restart.
bool RenameLockedAside(char* side);
// The locked target moves to a side name and temp takes its place at once.
// False when it could not be renamed; the old file is moved back when the
// new one cannot be placed (status 27).
bool PlaceBesideLockedFile(uint8_t* entry, const char* temp);
// 1: install over the existing file at workPath, 0: keep it.
int CheckExistingVersion(uint8_t* entry);
// 1: accept a file whose size or checksum is not the entry's, 0: refuse
// (errorState 21).
int ConfirmChecksumMismatch();
// Copies the entry's file from the setup's own folder to temp.
bool CopyExternalFile(const char* temp, const char* name);

void SetInstallStatus(uint8_t* entry, uint16_t status);
uint16_t InstallStatus(const uint8_t* entry);
