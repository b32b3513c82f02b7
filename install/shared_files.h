// SharedDLLs counts and font registration of installed files.
#pragma once

// The buffer ReadFontFullName fills.
const unsigned FONT_NAME_SIZE = 520;

void IncrementSharedDllCount(const char* path);
// The font's full name from its TrueType naming table (the last Macintosh
// full-name record), or empty.
void ReadFontFullName(const char* path, char* buffer);
void InstallFont(const char* path);
void RemoveFont(const char* path);
