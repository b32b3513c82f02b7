/* setupkit extension DLL interface.

   A setup package may carry a 32-bit Windows DLL of its author's
   (extension_dll in the manifest) and free data for it (extension_data).
   The setup program writes the DLL to a file of its own in the temporary
   folder, loads it by that full path and calls its exports by ordinal at
   fixed points of the run. A DLL exports any of the ordinals 1 to 9 below;
   one it lacks behaves as if it answered the default given with it. The
   DLL is never loaded in the run after a restart (/B).

   Every export has the same form:

       LONG WINAPI Hook(ExtensionContext* context, DWORD_PTR argument);

   two 32-bit arguments, removed from the stack by the export itself
   (__stdcall, WINAPI), and a 32-bit result. Export them by ordinal with a
   .def file (see examples/extension/). Exports are found by ordinal only;
   their names do not matter. The hooks run on the setup's only thread,
   some of them from inside the wizard's message handling: a hook that
   shows a window passes `context->frameDialog` (or `mainWindow`) as its
   owner and returns when it is closed.

   The DLL's own imports are found the way the setup program finds its
   libraries: in the system folder, never beside the DLL in the temporary
   folder. Link it statically (no DLLs of its own).

   Usable from C and C++, with MinGW and with Microsoft's compiler. */
#ifndef SETUPKIT_EXTENSION_H
#define SETUPKIT_EXTENSION_H

#include <windows.h>

#if defined(_WIN64)
#error "a setupkit extension is a 32-bit DLL: build it for x86 (i686)"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The ordinals, when the setup calls them, their argument, their default
   (the answer of an ordinal the DLL lacks) and what the answer does. */
enum {
    /* Right after the DLL was loaded: in the wizard once the main window
       exists, in a silent setup before the installation. Argument 0,
       default 1, answer ignored. */
    EXT_LOADED = 1,
    /* At the end of the run, just before the DLL is freed. Argument 0,
       default 1, answer ignored. */
    EXT_UNLOADING = 2,
    /* When every check before copying has passed (folder, disk space,
       files in use, earlier versions): the last word before the first
       file is written. Argument 0, default 1. Answer 0 stops the
       installation: nothing is installed, no failure text is shown
       (errorState stays 0; say why yourself, e.g. with a message box when
       context->silentMode is 0); the finish screen says that the
       installation did not complete and the setup's exit code is 15. */
    EXT_BEFORE_INSTALL = 3,
    /* When the installation has ended: argument errorState (0 = success,
       otherwise the index of its failure text in message group 7), or -1
       when the user cancelled it. Default 1, answer ignored. */
    EXT_INSTALL_DONE = 4,
    /* Before the target path of each file is worked out (this happens more
       than once per file: for the space check, before and while copying,
       for the uninstall log). Argument: TargetPathRecord*. Default 0.
       Non-zero: the DLL has written the file's full target path into
       record->buffer and no other rule applies; 0: the usual rules. */
    EXT_TARGET_PATH = 5,
    /* Before each INI value is written, after a successful installation.
       Argument: IniEntryRecord*. Default 0, answer ignored: the value is
       written as record->value reads afterwards. */
    EXT_INI_ENTRY = 6,
    /* Before each registry value is written, after a successful
       installation (deletions are not offered). Argument:
       RegistryEntryRecord*. Default 0, answer ignored: the value is written
       from the setup's own data buffer (change it in place) with the type
       and size the record holds afterwards; record->data itself is not
       taken back. */
    EXT_REGISTRY_ENTRY = 7,
    /* Before each text is written into a file, after a successful
       installation. Argument: FileEditRecord*. Default 0, answer ignored:
       the setup's own text buffer (change it in place) is written at the
       position and with the length the record holds afterwards; a length
       of 0 writes nothing; record->text itself is not taken back. */
    EXT_FILE_EDIT = 8,
    /* When the install folder is checked (Next on the folder screen, or
       before a silent installation), after it was made a full path
       (context->installDir, without a trailing backslash) and before it is
       looked at or created. Argument 0, default 0. Non-zero refuses the
       folder: -1 without a message, any other value n shows the package's
       text n of message group 7 ([messages.general] in the manifest). The
       folder screen stays; a silent setup ends with the answer as its exit
       code. */
    EXT_CHECK_FOLDER = 9
};

/* What every export receives: the setup's own state, not a copy. These
   first 64 bytes keep this layout; what lies behind them is the setup's
   and no DLL may rely on it. Text buffers hold ANSI text (the system's
   code page), NUL-terminated. */
typedef struct ExtensionContext {
    HINSTANCE instance;          /* +0   the setup program's module */
    HWND mainWindow;             /* +4   its main window, or NULL (silent setup) */
    HWND frameDialog;            /* +8   the wizard's frame, or NULL */
    DWORD reserved;              /* +12  always 0 */
    DWORD extensionDataSize;     /* +16  length of the package's extension_data, 0 without */
    const BYTE* extensionData;   /* +20  those bytes, or NULL */
    LONG languageCount;          /* +24  language sets in the package */
    LONG currentLanguage;        /* +28  index of the set in use */
    char* installDir;            /* +32  the install folder, a 260-byte buffer the DLL may change */
    char* errorDetail;           /* +36  260 bytes: the text (usually a path) of the failure text's %s */
    LONG previewMode;            /* +40  non-zero when the setup only previews a screen */
    LONG restartState;           /* +44  0 none, 1 a restart is needed, 16 restart when the setup ends */
    LONG silentMode;             /* +48  non-zero in a silent setup: ask nothing, show nothing */
    LONG errorState;             /* +52  0, or the message-7 index of the failure (1000: systemErrorCode) */
    DWORD systemErrorCode;       /* +56  the Windows error code when errorState is 1000 */
    char* sourcePath;            /* +60  260 bytes: the file that holds the setup package */
} ExtensionContext;

/* EXT_TARGET_PATH. buffer holds capacity bytes (260): write the full
   target path there, NUL included, and answer non-zero. */
typedef struct TargetPathRecord {
    char* buffer;
    DWORD capacity;
    const char* name;            /* the file's path below the install folder, as listed */
} TargetPathRecord;

/* EXT_INI_ENTRY. Path variables are expanded in file and value. value has
   room for 2 * strlen(value) + 1 bytes as it arrives. */
typedef struct IniEntryRecord {
    const char* file;
    const char* section;
    const char* key;
    char* value;
} IniEntryRecord;

/* EXT_REGISTRY_ENTRY. type is REG_SZ (1), REG_BINARY (3) or REG_DWORD (4);
   size counts the data's bytes, a text's terminating NUL not included.
   data has room for max(2 * size + 1, 4) bytes as it arrives, and 4 bytes
   at least for REG_DWORD. Changing type and size is allowed, e.g. REG_SZ
   to REG_DWORD with size 4 and the number in the first 4 bytes. */
typedef struct RegistryEntryRecord {
    HKEY root;
    const char* key;
    const char* name;            /* "" is the key's default value */
    DWORD type;
    char* data;
    DWORD size;
} RegistryEntryRecord;

/* EXT_FILE_EDIT. The text goes into file at byte position, over the bytes
   there; text has room for 2 * length + 1 bytes as it arrives. */
typedef struct FileEditRecord {
    const char* file;
    DWORD position;
    char* text;
    DWORD length;
} FileEditRecord;

/* The form of every export. */
typedef LONG(WINAPI* ExtensionHook)(ExtensionContext* context, DWORD_PTR argument);

/* The layout is the contract: a compiler that lays these out otherwise
   fails here. */
typedef char SetupkitContextIs64Bytes[sizeof(ExtensionContext) == 64 ? 1 : -1];
typedef char SetupkitTargetPathRecordIs12Bytes[sizeof(TargetPathRecord) == 12 ? 1 : -1];
typedef char SetupkitIniEntryRecordIs16Bytes[sizeof(IniEntryRecord) == 16 ? 1 : -1];
typedef char SetupkitRegistryEntryRecordIs24Bytes[sizeof(RegistryEntryRecord) == 24 ? 1 : -1];
typedef char SetupkitFileEditRecordIs16Bytes[sizeof(FileEditRecord) == 16 ? 1 : -1];

#ifdef __cplusplus
}
#endif

#endif /* SETUPKIT_EXTENSION_H */
