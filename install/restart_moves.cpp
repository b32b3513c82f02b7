#include "install/restart_moves.h"
#include "app/context.h"

bool ScheduleAtRestart(const char* target, const char* source) {
    if (target) SetFileAttributesA(target, GetFileAttributesA(target) & ~FILE_ATTRIBUTE_READONLY);
    if (!gSetup.isWindowsNT) return false;  // the WININIT.INI rename list comes with the file rules
    DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT | (target ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExA(source, target, flags) != 0;
}
