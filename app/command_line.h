// The options of the setup program's command line.
#pragma once

// What the command line asks of the help: nothing, the list of options
// (/?), or the list because a word was not understood.
enum { HELP_NONE = 0, HELP_ASKED = 1, HELP_NOT_UNDERSTOOD = 2 };
// The exit code of a run whose command line was not understood.
enum { EXIT_NOT_UNDERSTOOD = -3 };

void ParseCommandLine(const char* text);
// Copies one (possibly quoted) path argument; returns the position behind it.
const char* ReadArgumentPath(const char* position, char* destination, unsigned capacity);
// The message box with every option and the exit codes; names the word
// that was not understood when there was one.
void ShowCommandLineHelp();
