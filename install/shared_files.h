// SharedDLLs counts and font registration of installed files.
#pragma once

void IncrementSharedDllCount(const char* path);
void InstallFont(const char* path);
void RemoveFont(const char* path);
