/* libbz2 built without stdio calls this when one of its internal consistency
   checks fails. That is a fault in the library, not in the data (damaged
   streams give BZ_DATA_ERROR), and its state can no longer be trusted:
   end the process the way abort() would. */
#include <windows.h>

void bz_internal_error(int errcode) {
    (void)errcode;
    ExitProcess(3);
}
