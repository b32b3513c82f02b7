// The checks made before the first file is written, and the opening of the
// package for its file data. The folder checks also serve the directory
// screen.
#pragma once
#include <stdint.h>

enum : uint32_t { FREE_SPACE_UNKNOWN = 0xFFFFFFFF, FREE_SPACE_HUGE = 0xFFFFFFFE };
enum : uint32_t { SPACE_SHORT = 0x1, SPACE_FILE_IN_USE = 0x2 };

// Non-zero when the installation may start (also kept in installRunning);
// 0 with errorState saying why (0 when the extension DLL vetoed: then
// installVetoed and setupAborted are set).
int PrepareInstallation();

// 0 when installDir is usable (it then ends with "\" and is the current
// folder), -1 when the user declined creating it, else a message of group 7.
int ValidateDirectory();
bool CheckRequiredFile();
// SPACE_ flags; the path of a file in use goes to errorDetail.
uint32_t CheckDiskSpace();
// Free KB on the drive of path: FREE_SPACE_UNKNOWN, or FREE_SPACE_HUGE from
// 4 TB on. cluster (may be null) receives the cluster size in KB.
uint32_t GetFreeSpaceKB(const char* path, uint32_t* cluster);
// Size in KB, rounded up to whole clusters of clusterKB.
uint32_t ClusterKB(uint32_t bytes, uint32_t clusterKB);
