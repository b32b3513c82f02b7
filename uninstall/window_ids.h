// The uninstaller's progress window (res/uninst.rc).
#pragma once

#define IDD_PROGRESS 100
#define IDC_REMOVING 101
#define IDC_BAR 102
#define IDC_ITEM 103
#define PROGRESS_CLASS_NAME "SetupkitUninstall"
