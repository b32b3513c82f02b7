// The install folder each language set proposes: its default text, or the
// folder a previous installation recorded in the registry or an INI file.
#pragma once
#include "format/views.h"

// Result in installDir; true when it is the folder of an earlier installation.
bool ResolveInstallFolder(const LanguageView* set);
void ExpandLongPath(char* path);                      // 260-byte buffer, in place
