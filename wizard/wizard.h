// Walking the package's screen sequence.
#pragma once

void RunWizard();
// The restart question after the wizard; 1 when the user chose to restart.
int ShowRestartDialog();
