// What the user sees: the question before, a small progress window while
// the work runs, and a summary after. Nothing of it in silent mode.
#pragma once

bool ConfirmRemoval();
void OpenProgressWindow();
// Moves the bar to gRun.done, names the item being removed and lets the
// window answer.
void ShowProgress(const char* item);
void CloseProgressWindow();
void ShowSummary();
// The log is damaged or missing: nothing was removed.
void ShowNoLog();
// A file that must not be in use is: true when the user closed it (Retry).
bool AskToClose(const char* path);
