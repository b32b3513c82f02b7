// What an installation leaves in the registry for later: the product's
// entry under the Windows Uninstall key and the chosen install folder.
#pragma once

// "DisplayName" and "UninstallString" under the Uninstall key of the
// current set's product, when the set asks for it.
void WriteUninstallEntry();
// Writes installDir (without its trailing backslash) to the registry value
// and the INI key that the set names, where the next installation's
// previous-folder lookup reads it.
void StoreInstallFolder();
