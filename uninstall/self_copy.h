// Started from its own folder (as Add or Remove Programs starts it), the
// uninstaller continues from a copy in the temporary folder, so that its
// own file and the folder can go too. The original waits for the copy's
// exit code and passes it on; the copy waits for the original to end,
// deletes it and, when it ends itself, its own file goes.
#pragma once
#include <stdint.h>

// In the original: starts the copy and returns its exit code through
// *code; false when no copy could be started.
bool RunFromCopy(int* code);
// In the copy: the arguments the original started it with, after "/C".
// False when they do not say which original.
bool TakeCopyArguments(char** line);
// In the copy: the exit code for the original, which then ends.
void ReportToOriginal(int code);
// In the copy: once the original has ended, deletes it and its ".dat".
void RemoveOriginal();
// In the copy, at its end: where its file cannot go when it closes, it
// goes at the next restart.
void RemoveCopy();
// The next word of a command line, a quoted one without its quotes;
// false at the end.
bool NextWord(char** line, char* word, uint32_t size);
