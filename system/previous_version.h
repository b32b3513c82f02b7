// Removing an earlier installation before a new one starts, with the
// uninstaller it registered under the Windows Uninstall key.
#pragma once

// Runs the uninstaller registered for the product of language set `set`
// ("/X", or "/X /S" when not interactive), waits for it and deletes its
// file once it has done its work. True when an uninstaller was started.
bool RemoveInstallation(int set, bool interactive);
// Of the products of the package's other language sets, with the
// uninstallers' windows, in set order; the result of the last one tried
// (false when none was, and always in preview mode).
bool RemoveOtherLanguageInstallations();
// Of the current set's product, silently; nothing in preview mode.
void RemovePreviousInstallation();

// The uninstaller an UninstallString names, into a 260-byte path: a full
// path in double quotes with nothing after it, or a full path without any
// quote. False for any other command line.
bool UninstallerOfCommand(const char* command, char* path);
