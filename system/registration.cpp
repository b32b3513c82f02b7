#include "system/registration.h"

// Components are registered once the registration subsystem exists; until
// then an entry with EF_REGISTER is placed like any other file.
bool RegisterComponent(const uint8_t*) { return true; }
void UnregisterComponent(const char*) {}
