// File data fetched from a server per entry.
#pragma once
#include <windows.h>
#include <stdint.h>

// Adds an EF_DOWNLOAD entry to the download list; false when none was queued.
bool QueueDownload(uint8_t* entry);
// One step of the download phase: 1 call again, 0 stop, 2 the downloads
// are over and the entry phase starts.
int DownloadStep();
// The entry's data file, opened for reading, or the invalid handle with
// errorState set.
HANDLE FetchDownload(const uint8_t* entry, unsigned start, unsigned end);
// Closes the Internet handle and unloads wininet.dll.
void CloseInternet();
