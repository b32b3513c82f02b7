#include "system/finish.h"

// The end routines arrive with the uninstall registration.
void FinishInstallation() {}
void AbortInstallation() {}
