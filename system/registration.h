// Registration of components that a file entry marks with EF_REGISTER.
#pragma once
#include <stdint.h>

// Registers the entry's file at workPath; false when registration failed.
bool RegisterComponent(const uint8_t* entry);
// Unregisters the self-registering component at path.
void UnregisterComponent(const char* path);
