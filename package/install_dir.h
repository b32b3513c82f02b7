// The install folder each language set proposes: its default text, or the
// folder a previous installation recorded in the registry or an INI file.
#pragma once
#include "format/views.h"

void ResolveInstallFolder(const LanguageView* set);   // result in installDir
void ExpandLongPath(char* path);                      // 260-byte buffer, in place
