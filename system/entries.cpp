#include "system/entries.h"
#include "format/layout.h"

HKEY RegistryRoot(uint32_t index) {
    if (index == ROOT_MACHINE_OR_USER) index = ROOT_LOCAL_MACHINE;
    if (index > ROOT_USERS) index = ROOT_CURRENT_USER;
    return (HKEY)(ULONG_PTR)(0x80000000u + index);  // HKEY_CLASSES_ROOT + index
}

// The entries arrive with the system integration; none is applied yet.
void ApplyIniEntries() {}
void ApplyRegistryEntries() {}
void ApplyFileEdits() {}
