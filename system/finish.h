// The end of an installation: the uninstall log, the Uninstall entry and
// the stored install folder after a success, the clean-up after a cancel.
#pragma once

void FinishInstallation();
void AbortInstallation();
