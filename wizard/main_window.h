// The main window and the frame dialog of the wizard.
#pragma once

bool RegisterMainWindowClass();
bool CreateMainWindow();
