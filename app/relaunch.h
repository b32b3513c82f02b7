// Continuing from a temporary copy of the setup program.
#pragma once

bool LaunchTempCopy(int showCommand, bool afterRestart);
