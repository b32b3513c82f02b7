#include "system/previous_version.h"

// Earlier installations are left alone until their removal is written.
int RemoveOtherLanguageVersions() { return 0; }
int RemovePreviousVersion() { return 0; }
