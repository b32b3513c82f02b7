#include "system/shortcuts.h"

// Shortcuts arrive with the system integration: none is made or recorded.
void CreateEntryShortcuts(UninstallLog*) {}
