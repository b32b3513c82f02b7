// File operations deferred to the next start of Windows.
#pragma once

// With a target, source replaces it at the next restart; without one
// (null), source is deleted then.
bool ScheduleAtRestart(const char* target, const char* source);
// True when path is named in the operations waiting for the next restart
// (any program's), or when that list cannot be read: a file that Windows
// may still move must not be deleted.
bool IsScheduledAtRestart(const char* path);
