// The installing screen's progress bar and current-file text.
#pragma once

void SetProgressPercent(unsigned percent);
void SetProgressFile(const char* path);
