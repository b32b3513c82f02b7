#include "install/install.h"

// File installation arrives with the installation engine.
void RunInstallWithoutScreen() {}
