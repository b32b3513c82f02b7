// Preparing the process for a run and releasing it again.
#pragma once
#include <windows.h>
#include <stdint.h>

enum { MSG_INSTANCE_QUERY = 0x8001 };

bool Initialize(HINSTANCE instance);
void Cleanup();
// The work buffers of the context, zero-filled; false when memory is short.
bool AllocateWorkBuffers();
void FreeWorkBuffers();
// One of the OS_ values for a GetVersionEx answer (ok = the call succeeded).
uint32_t ClassifySystem(bool ok, DWORD platform, DWORD major, DWORD minor);
// Sets osFlags, isWindowsNT, isWindowsNT4 and isVistaOrLater of the context
// for the running system.
void ClassifyThisSystem();
// From now on libraries loaded by name come from the system folder only
// (where Windows can do that; see system_info.cpp).
void RestrictLibrarySearch();
// Loads a library by name from the system folder only.
HMODULE LoadSystemLibrary(const char* name);
// Loads the common controls (version 6 where the system has it) and
// registers their window classes; null when the library is missing.
HMODULE LoadCommonControls(uint32_t osFlags);
// Opens the named mutex of the setup file with this instance key on a
// system of this OS_ kind; *held tells whether another process holds it
// already. Null when no mutex of that name can be made.
HANDLE OpenInstanceLock(uint32_t instanceKey, uint32_t osFlags, bool* held);
