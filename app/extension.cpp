// Until the extension host lands, a package's DLL is never loaded and every
// hook answers with its default.
#include "app/extension.h"

void LoadExtensionDll() {}
int32_t CallExtension(int, uint32_t, int32_t fallback) { return fallback; }
void UnloadExtension() {}
