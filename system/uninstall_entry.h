// What an installation leaves in the registry for later: the product's
// entry under the Windows Uninstall key and the chosen install folder.
#pragma once

#include "app/context.h"

// The key's path (53 bytes with its null) and a product name of PATH_SIZE.
enum { UNINSTALL_KEY_SIZE = 53 + PATH_SIZE };

// The product's key under the Uninstall key, into key[UNINSTALL_KEY_SIZE].
void UninstallKeyOf(const char* product, char* key);

// "DisplayName" and "UninstallString" under the Uninstall key of the
// current set's product, when the set asks for it.
void WriteUninstallEntry();
// Writes installDir (without its trailing backslash) to the registry value
// and the INI key that the set names, where the next installation's
// previous-folder lookup reads it.
void StoreInstallFolder();
