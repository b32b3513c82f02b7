// The plain-text log that /L asks for: what the run did to each file, the
// error that ended it and its exit code.
#pragma once

// Appends the run's record to the /L file; nothing without /L. Called at
// the end of the run, with the package still loaded and the work buffers
// there.
void WriteRunLog(int exitCode);
