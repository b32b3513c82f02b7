// The step-wise installation of the current file list.
#pragma once

void RunInstallWithoutScreen();
