// File data fetched per entry from the package's download location: the
// queue of the pre-install checks, the download phase of the installation,
// WinINet loaded only when a download needs it, and our own folder of local
// copies, removed at exit.
#pragma once
#include <windows.h>
#include <stdint.h>

// Empties the queue for a new installation.
void ResetDownloads();
// Adds an EF_DOWNLOAD entry to the download list unless an entry with the
// same data file is there already; false when no list could be made.
bool QueueDownload(uint8_t* entry);
// Ends the queue of the pre-install checks: the download phase then fetches
// from its start.
void CloseDownloadQueue();
// One step of the download phase: 1 call again, 0 stop, 2 the downloads
// are over and the entry phase starts.
int DownloadStep();
// The entry's data file, fetched unless our folder holds it already, open
// for reading at its start and checked against the entry's size and the
// SHA-256 the package records for it. The invalid handle otherwise, with
// errorState set unless a cancel was requested. [start, end) is the band of
// the progress bar the download moves through.
HANDLE FetchDownload(const uint8_t* entry, unsigned start, unsigned end);
// Copies address (http://, https:// or file://) to localPath: exactly size
// bytes whose SHA-256 is digest. On any failure, a cancel included, nothing
// is left at localPath.
bool DownloadUrl(const char* localPath, const char* address, uint32_t size, const uint8_t* digest, unsigned start,
                 unsigned end);
// Closes the Internet handle and unloads wininet.dll; while a download reads
// from them that waits for its end.
void CloseInternet();
// At exit: removes our download folder with its data files and frees the list.
void CleanupDownloads();

// part * span / whole, rounded down; span when part is whole or more.
unsigned ShareOf(uint32_t part, uint32_t whole, unsigned span);
// True when location names the same scheme ("http://", "https://") as url:
// a redirect the download may follow.
bool SameScheme(const char* location, const char* url);
