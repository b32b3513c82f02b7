#include "wizard/wizard.h"

// The screens arrive with the screen engine.
void RunWizard() {}
