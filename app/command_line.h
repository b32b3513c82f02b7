// The options of the setup program's command line.
#pragma once

void ParseCommandLine(const char* text);
// Copies one (possibly quoted) path argument; returns the position behind it.
const char* ReadArgumentPath(const char* position, char* destination, unsigned capacity);
