// Creating the chain of folders a path needs.
#pragma once

// Creates every folder of path up to its last backslash; true when one
// could neither be created nor found.
bool CreateFolderPath(const char* path);
