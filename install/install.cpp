#include "install/install.h"

// File installation arrives with the installation engine.
int InstallStep() { return 0; }
void RunInstallWithoutScreen() {}
void CommitKeptFiles() {}
void DiscardKeptFiles() {}
void ShortenPathForDisplay(char*, unsigned) {}
