// The one program-wide state record. Its first 64 bytes are handed to the
// extension DLL and keep a fixed layout; everything after them is internal.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "format/views.h"

enum { PATH_SIZE = 260, WORK_PATH_SIZE = 520 };

struct SetupContext {
    // ---- public part, 64 bytes ----
    HINSTANCE instance;           // +0
    HWND mainWindow;              // +4
    HWND frameDialog;             // +8
    uint32_t reserved;            // +12
    uint32_t extensionDataSize;   // +16
    uint8_t* extensionData;       // +20
    int32_t languageCount;        // +24
    int32_t currentLanguage;      // +28
    char* installDir;             // +32
    char* errorDetail;            // +36
    int32_t previewMode;          // +40
    int32_t restartState;         // +44
    int32_t silentMode;           // +48
    int32_t errorState;           // +52
    uint32_t systemErrorCode;     // +56
    char* sourcePath;             // +60

    // ---- run control ----
    int32_t screenWidth, screenHeight;
    uint32_t instanceKey;
    HANDLE instanceLock;          // named mutex of this setup file, held for the whole run
    uint32_t osFlags;
    bool isWindowsNT, isWindowsNT4, isVistaOrLater;
    HMODULE richEditModule;
    bool richEdit2Available;
    HMODULE themeModule;
    FARPROC setThemeAppProperties;
    bool skipIfInstalled;
    int32_t postRestartLanguage;
    bool deleteSelfAtRestart, forceRegistration, noTempRelaunch;
    bool runFinalPrograms, ignoreDataErrors, forceWizard;
    bool quietInstall;            // /Q: an interactive setup installs as a silent one
    bool keepWindowsRunning;      // /K: never restart Windows, never ask to
    int32_t commandLineHelp;      // HELP_*: /?, or a word that was not understood
    char unknownOption[32];       // the first word not understood, cut short
    char targetFolder[PATH_SIZE]; // /T, made absolute, or empty
    char logPath[PATH_SIZE];      // /L, made absolute, or empty
    bool setupAborted;
    uint8_t* screenSaverFile;     // FileEntry record, or null
    HMODULE extensionModule;      // the package's extension DLL, or null
    char* extensionPath;          // its temporary file (260 bytes), empty when none was made
    char* packageFilePath;
    char* workPath;
    char* tempPath;
    char* uninstallerPath;
    char* uninstallerDir;

    // ---- package reader ----
    uint32_t firstBlockOffset;
    uint8_t* searchBuffer;
    HANDLE volumeHandle;
    uint32_t volumeBytesLeft;
    uint32_t volumeBase;
    int32_t pumpCountdown;
    uint32_t lastPumpTick;        // GetTickCount of the last message pump
    uint32_t decompressError;

    // ---- loaded package: single slots ----
    uint8_t* setupInfoBody;
    SetupInfoView setupInfo;      // valid when setupInfoBody is set
    uint8_t* images;
    uint32_t imagesSize;
    uint8_t* backgroundImage;
    uint32_t backgroundImageSize;
    uint8_t* backgroundTitle;
    uint32_t backgroundTitleSize;
    uint8_t* titleStyle;
    uint32_t titleStyleSize;
    uint8_t* uninstallerData;
    uint32_t uninstallerDataSize;
    uint8_t* extensionImage;
    uint32_t extensionImageSize;
    uint8_t* downloadHashes;      // BLOCK_DOWNLOAD_HASHES, checked to hold whole records
    uint32_t downloadHashesSize;
    uint16_t previewScreen;       // 0xFFFF when there is no preview
    uint16_t previewLanguage;
    uint32_t fileDataOffset;
    uint32_t fileDataLength;

    // ---- loaded package: per language set ----
    uint8_t* languageBody[MAX_LANGUAGE_SETS];
    LanguageView languages[MAX_LANGUAGE_SETS];
    uint8_t* fileList[MAX_LANGUAGE_SETS];
    uint32_t fileListSize[MAX_LANGUAGE_SETS];
    uint32_t fileCount[MAX_LANGUAGE_SETS];
    char* setInstallDir[MAX_LANGUAGE_SETS];
    // The folder the package proposes for the set, made without a question
    // while the user leaves it as it is; null when an earlier
    // installation's folder was found instead.
    char* proposedDir[MAX_LANGUAGE_SETS];
    uint8_t* iniEntries[MAX_LANGUAGE_SETS];
    uint32_t iniEntriesSize[MAX_LANGUAGE_SETS];
    uint8_t* registryEntries[MAX_LANGUAGE_SETS];
    uint32_t registryEntriesSize[MAX_LANGUAGE_SETS];
    uint8_t* fileEdits[MAX_LANGUAGE_SETS];
    uint32_t fileEditsSize[MAX_LANGUAGE_SETS];
    uint8_t* uninstallKeys[MAX_LANGUAGE_SETS];
    uint32_t uninstallKeysSize[MAX_LANGUAGE_SETS];

    // ---- current language set ----
    LanguageView* language;       // null until the first switch
    ByteView currentFileList;     // whole BLOCK_FILE_LIST body, or empty
    uint32_t currentFileCount;

    // ---- installation ----
    uint8_t* entryCursor;         // next FileEntry record to handle
    int32_t entryNumber;          // index of the entry being handled, -1 before the first
    bool installRunning;
    bool plainCancel;
    bool downloadPhase;
    bool filesInUse;              // a locked file was renamed aside
    bool requiredFileTested;
    bool folderChecksPassed;
    int32_t volumeNumber;
    bool readOnlyFilesFound;      // the space check met a write-protected target
    bool installVetoed;           // the extension DLL stopped the installation before it began
    // The list PrepareInstallation took over: its kept-file fields were
    // cleared and its entries' kinds saved, since each entry's kind field
    // holds its outcome once its step has run.
    const uint8_t* preparedList;
    uint8_t* entryKinds;          // one per entry of preparedList

    // ---- downloads ----
    uint8_t** downloadList;       // queued entries, ended by null once the queue is complete
    uint32_t downloadRoom;        // slots of downloadList
    uint32_t downloadCursor;      // next free slot while queueing, next to fetch after
    uint32_t downloadTotal;       // storedSize of the queued entries, summed
    uint32_t downloadDone;        // the same of those fetched so far
    char* downloadFolder;         // our own "zrtmp%d" folder, made at the first fetch
    HMODULE internetModule;       // wininet.dll while downloads need it
    FARPROC internetCalls[5];
    void* internetHandle;         // of InternetOpenA
    bool internetBusy;            // a download is reading from it
    bool internetClosePending;    // CloseInternet came meanwhile

    // ---- wizard ----
    int32_t wizardCommand;        // 2: cancel requested
    HWND activeScreen;
    HWND headerPanel;
    HWND sidePanel;
    HWND buttonBar;
    int32_t currentScreenType;    // -1 once the wizard has ended
    int32_t sequenceIndex;        // position in the set's screen sequence
    uint32_t buttonMask;          // MASK_* of the current screen
    HWND screenDialog;            // the screen being shown, null between screens
    HWND nextButton, cancelButton;
    const ScreenLayoutView* layout;  // the current screen's look, null before the first
    HBRUSH headerBrush, sideBrush, barBrush, screenBrush, fieldBrush;
    HFONT dialogFont;             // the wizard font, owned by the frame dialog
    int32_t screenCentreX, screenCentreY;  // where the full-screen frame is centred
    HWND progressScreen;          // screen that shows the installation's progress
    HWND progressBar;             // its bar, or null

    // ---- system integration ----
    // Next "ZRLaunch%3.3d" number to try under RunOnce: shared by deferred
    // registrations and the copy that runs after a restart; only grows.
    uint32_t runOnceCounter;

    // ---- user details for the path variables ----
    char userName[256], userCompany[256], userEmail[256], userInfo[256];
};

extern SetupContext gSetup;

static_assert(offsetof(SetupContext, sourcePath) == 60, "public part of the context is 64 bytes");
