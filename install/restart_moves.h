// File operations deferred to the next start of Windows.
#pragma once

// With a target, source replaces it at the next restart; without one
// (null), source is deleted then.
bool ScheduleAtRestart(const char* target, const char* source);
