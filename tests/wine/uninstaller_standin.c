/* Stands in for setupkit's uninstaller until it exists: the builder
   installs this program as uninst.exe when a manifest asks for an
   uninstaller without naming one, so that installations get their
   uninstall log and Uninstall entry already. It removes nothing. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    (void)instance, (void)previous, (void)line, (void)show;
    MessageBoxA(NULL, "This uninstaller is a stand-in and removes nothing yet.", "Uninstall", MB_OK | MB_ICONINFORMATION);
    return 1;
}
