// Language sets and the texts of the current set.
#pragma once
#include "format/views.h"

const char* LookupMessage(int group, int index);   // never null
int ShowMessage(const char* text, unsigned style);
bool ConfirmMessage(int question, int information);
LanguageView* SwitchLanguage(int set);
int PickDefaultLanguage();
// The set chosen for a language id, parsing the sets' "#Lang=" lists and
// stripping them from the names that are shown.
int PickLanguageFor(unsigned short languageId);
