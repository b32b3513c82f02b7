/*
 * Passes the start-up arguments to RunSetup, whose result becomes the exit code.
 */
#include "app/run.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    return RunSetup(instance, commandLine, showCommand);
}
