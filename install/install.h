// The step-wise installation of the current file list.
#pragma once

// One download or one file entry; 1: call again, 0: the installation is over.
int InstallStep();
void RunInstallWithoutScreen();
void CommitKeptFiles();
void DiscardKeptFiles();
// Cuts the middle folders of a long path to "..." for display.
void ShortenPathForDisplay(char* path, unsigned max);
