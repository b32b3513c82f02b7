#include "install/shared_files.h"

// Counting and font registration arrive with their own subsystem; files in
// the Fonts folder are copied but not yet registered.
void IncrementSharedDllCount(const char*) {}
void InstallFont(const char*) {}
void RemoveFont(const char*) {}
