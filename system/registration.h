// Registration of the components that a file entry marks with EF_REGISTER:
// registry scripts, type libraries and self-registering DLLs, registered
// at once or, for a file that replaces its target only at the next
// restart, by a command under RunOnce.
#pragma once
#include <stdint.h>

// Registers the entry's file at workPath according to its installStatus.
// False only when a registration deferred to the restart could not be
// stored; failures of the registration itself go unnoticed.
bool RegisterComponent(const uint8_t* entry);
// Calls DllRegisterServer (reg true) or DllUnregisterServer of the DLL at
// path: through regsvr32 on Windows Vista and later, else in this process.
void SelfRegister(const char* path, bool reg);
// Stores command, a blank and the quoted path (command alone when path is
// null) under the next free "ZRLaunch%3.3d" name of the RunOnce key, under
// HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER. False when nothing could be
// written; true also when all 100 names are taken (then nothing is stored).
bool AddRunOnceCommand(const char* command, const char* path);
