#include "wizard/wizard.h"

