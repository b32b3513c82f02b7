// Record layouts, block ids and flag values of the setup package.
// One definition for the runtime, the builder and the tests: every offset
// here is a byte offset from the start of the record it belongs to.
#pragma once
#include <stdint.h>

// ---- container ---------------------------------------------------------
static const uint8_t PACKAGE_MAGIC[6] = {0x77, 0x77, 0x67, 0x54, 0x29, 0x48};  // "wwgT)H"
enum : uint32_t {
    PACKAGE_SEARCH_START = 1012,    // first byte read by the signature search
    PACKAGE_FIRST_SIGNATURE = 1020, // earliest offset a signature may start at
    PACKAGE_SEARCH_LENGTH = 198988, // bytes read from PACKAGE_SEARCH_START
    PACKAGE_SEARCH_END = 200000,    // a signature must end before this offset
    BLOCK_HEADER_SIZE = 8,
    COMPRESSED_PREFIX_SIZE = 5,     // u32 unpacked length + u8 method
};

enum BlockId : uint16_t {
    BLOCK_SETUP_INFO = 0x1435,
    BLOCK_IMAGES = 0x1436,
    BLOCK_BACKGROUND_IMAGE = 0x1437,
    BLOCK_BACKGROUND_TITLE = 0x1438,
    BLOCK_EXTENSION_DLL = 0x1439,
    BLOCK_FILE_LIST = 0x143A,
    BLOCK_PREVIEW = 0x143B,
    BLOCK_TITLE_STYLE = 0x143D,
    BLOCK_LANGUAGE = 0x143E,
    BLOCK_UNINSTALLER = 0x143F,
    BLOCK_INI_ENTRIES = 0x1440,
    BLOCK_REGISTRY_ENTRIES = 0x1441,
    BLOCK_FILE_EDITS = 0x1442,
    BLOCK_SCREEN_SIZES = 0x1444,
    BLOCK_UNINSTALL_KEYS = 0x1445,
    BLOCK_EXTENSION_DATA = 0x1446,
    // Our own: the SHA-256 of every downloaded data file. An id the format
    // leaves free, so a runtime that does not know it passes over it.
    BLOCK_DOWNLOAD_HASHES = 0x1447,
    BLOCK_FILE_DATA = 0x7F7F,
};

enum : uint16_t { BLOCKF_COMPRESSED = 0x1 };
enum : uint8_t { METHOD_ZLIB = 1, METHOD_BZIP2 = 2 };

// BlockHeader: u16 id, u16 flags, u32 size.
enum { BH_ID = 0, BH_FLAGS = 2, BH_SIZE = 4 };
// BLOCK_FILE_DATA: header, then u32 length, then the data to the end of file.
enum { FILE_DATA_PREFIX = 4 };
// BLOCK_PREVIEW: u16 screen type, u16 language set index.
enum { PREVIEW_SIZE = 4 };
// BLOCK_BACKGROUND_IMAGE: a whole .bmp file; its DIB (BITMAPINFOHEADER,
// colour table, bits) starts behind the 14-byte file header.
enum { BACKGROUND_DIB_OFFSET = 14 };
// The extension image is preceded by a 4-byte integrity tag.
enum { EXTENSION_TAG_SIZE = 4 };
// BLOCK_DOWNLOAD_HASHES: records of u32 dataOffset (the data file's name)
// and the 32-byte SHA-256 of that data file, back to back.
enum { DH_DATA_OFFSET = 0, DH_SHA256 = 4, DH_RECORD_SIZE = 36 };

enum { MAX_LANGUAGE_SETS = 16, MESSAGE_GROUP_COUNT = 14, SCREEN_TYPE_COUNT = 14 };

// ---- SetupInfo (BLOCK_SETUP_INFO) ---------------------------------------
enum {
    SI_FLAGS = 0,
    SI_BACKGROUND_COLOUR = 4,
    SI_GRADIENT_END_COLOUR = 8,
    SI_WIZARD_WIDTH = 12,
    SI_WIZARD_HEIGHT = 16,
    SI_FLAGS2 = 20,
    SI_FONT = 24,                 // LOGFONTA, 60 bytes
    SI_BAR_COLOUR = 84,
    SI_BAR_HEIGHT = 88,
    SI_BAR_CONTROL_COUNT = 92,
    SI_BAR_CONTROLS = 96,         // offset
    SI_CHECK_ROOT = 100,
    SI_CHECK_KEY = 104,           // offset
    SI_REQUIRED_FILE = 108,       // offset
    SI_DOWNLOAD_LOCATION = 112,   // offset
    SI_IDENTITY = 116,            // 10 bytes
    SI_SCREEN_LAYOUTS = 126,      // 14 x u32 offsets
    SI_RESERVED = 182,
    SI_FIXED_SIZE = 186,
    LOGFONT_SIZE = 60,
    PACKAGE_IDENTITY_SIZE = 10,
};

enum : uint32_t {
    SIF_REMOVE_OTHER_LANGUAGES = 0x1,
    SIF_FULLSCREEN = 0x2,
    SIF_GRADIENT = 0x4,
    SIF_MAXIMIZED = 0x8,
    SIF_FRAMED = 0x10,
    SIF_STRETCH_IMAGE = 0x20,
    SIF_TILE_IMAGE = 0x40,
    SIF_IMAGE_HCENTER = 0x100,
    SIF_IMAGE_RIGHT = 0x200,
    SIF_IMAGE_VCENTER = 0x1000,
    SIF_IMAGE_BOTTOM = 0x2000,
    SIF_SILENT = 0x4000,
    SIF_SILENT_RESTART_PROMPT = 0x8000,
    SIF_REMOVE_PREVIOUS = 0x10000,
};
enum : uint32_t { SIF2_BAR_SEPARATOR = 0x1, SIF2_VISUAL_STYLES = 0x2 };

// ---- LanguageBlock (BLOCK_LANGUAGE) --------------------------------------
enum {
    LB_FLAGS = 0,                 // u16
    LB_CODE_PAGE = 2,             // u16: Windows code page of the set's texts, 0 = not stated
    LB_FLAGS2 = 4,                // u32
    LB_PRODUCT_NAME = 12,         // offset
    LB_SET_NAME = 24,             // offset
    LB_DEFAULT_DIR = 32,          // offset
    LB_REG_ROOT = 40,             // u32 root index
    LB_REG_KEY = 44,              // offset
    LB_REG_VALUE = 48,            // offset
    LB_UNUSED_OFFSET_60 = 60,     // offset, not used by the runtime
    LB_UNUSED_OFFSET_64 = 64,     // offset, not used by the runtime
    LB_INI_FILE = 68,             // offset
    LB_INI_SECTION = 72,          // offset
    LB_INI_KEY = 76,              // offset
    LB_SCREEN_SEQUENCE = 80,      // 16 bytes, ended by 0xFF
    LB_MESSAGE_GROUPS = 98,       // 14 x u32 offsets
    LB_FIXED_SIZE = 162,
    SCREEN_SEQUENCE_SIZE = 16,
    SCREEN_SEQUENCE_END = 0xFF,
};

enum : uint32_t {
    LBF_SPACE_FULL_SIZE = 0x1,
    LBF_DIR_CHANGEABLE = 0x2,
    LBF_STORE_DIR_REGISTRY = 0x4,
    LBF_STORE_DIR_INI = 0x8,
    LBF_KEEP_UNINSTALLER = 0x10,
    LBF_UNINSTALL_ENTRY = 0x20,
    LBF_VIEW_BUTTON = 0x40,
    LBF_RUN_CHECKBOX = 0x80,
    LBF_APPEND_PRODUCT_NAME = 0x2000,
    LBF_MACHINE_UNINSTALL_ENTRY = 0x4000,
    // setupkit's own, in a bit the format leaves unused: the uninstall log
    // goes into the file beside the uninstaller named like it with ".dat"
    // for its extension, and the uninstaller's own file is never written.
    LBF_LOG_BESIDE_UNINSTALLER = 0x8000,
};
enum : uint32_t {
    LBF2_ASK_CREATE_FOLDER = 0x1,   // ask before making the proposed folder too (setupkit's own bit)
    LBF2_INSTALL_ON_FINISH = 0x20,
    LBF2_END_AFTER_INSTALL = 0x40,
    LBF2_TITLE_IN_CAPTION = 0x20000000,
};

// Message groups.
enum {
    MSG_GROUP_GENERAL = 7,
    MSG_GROUP_BUTTONS = 8,
    MSG_GROUP_VERSION = 10,
    MSG_GROUP_LANGUAGE = 13,
};
// Buttons of group 8 beyond the screens' three, each standing in for
// "exit" (8, 2) where it is not empty.
enum { BUTTON_FINISH = 7, BUTTON_LATER = 8 };

// Registry root index of the previous-folder lookup and the entries.
enum { ROOT_CLASSES = 0, ROOT_CURRENT_USER = 1, ROOT_LOCAL_MACHINE = 2, ROOT_USERS = 3, ROOT_MACHINE_OR_USER = 4 };

// ---- FileList / FileEntry (BLOCK_FILE_LIST) ------------------------------
enum {
    FL_COUNT = 0,
    FL_FIRST_ENTRY = 4,
    FE_RECORD_SIZE = 0,           // u16
    FE_KIND = 2,                  // u16, installStatus at run time
    FE_ICON_INDEX = 4,            // u16
    FE_DATA_OFFSET = 6,
    FE_STORED_SIZE = 10,
    FE_KEPT_TEMP_PATH = 14,
    FE_FILE_SIZE = 18,
    FE_FILE_CHECKSUM = 22,
    FE_FLAGS = 26,
    FE_FLAGS2 = 30,
    FE_TARGET_FOLDER = 34,
    FE_LANGUAGE_INDEX = 38,       // u16
    FE_ENTRY_INDEX = 40,
    FE_FIXED_SIZE = 44,
    FE_VERSION_MS = 44,           // version block, when EF_CHECK_VERSION|EF_CHECK_LANGUAGE
    FE_VERSION_LS = 48,
    FE_VERSION_LANGUAGE = 60,
    FE_VERSION_BLOCK_SIZE = 20,
    FE_FILE_TIMES_SIZE = 24,      // creation, last access, last write FILETIMEs
    FE_STRING_COUNT = 9,          // strings 0..8 always, 9 with TARGET_STRING9
    FE_STRING_TARGET_DIR = 9,
};

enum : uint16_t { KIND_PATCH = 0x1, KIND_UNINSTALLER = 0x2 };

enum : uint32_t {
    EF_CHECK_VERSION = 0x2,
    EF_CHECK_LANGUAGE = 0x4,
    EF_FILE_TIMES = 0x8,
    EF_PLAIN_CANCEL = 0x10,
    EF_EXTERNAL = 0x20,
    EF_ONLY_IF_ABSENT = 0x40,
    EF_NO_UNINSTALL = 0x80,
    EF_SOURCE_MEDIA = 0x100,
    EF_FOLDER = 0x200,
    EF_SHARED_DLL = 0x400,
    EF_SCREEN_SAVER = 0x800,
    EF_REGISTER = 0x1000,
    EF_OS_MASK = 0xFE000,
    EF_DOWNLOAD = 0x200000,
    EF_ALL_USERS_SHORTCUTS = 0x400000,
    EF_ALL_USERS_DESKTOP = 0x800000,
    EF_RUN_STAGE = 0x7000000,
    EF_RUN_STAGE_UNIT = 0x1000000,
    EF_DOCUMENT = 0x8000000,
    EF_WAIT = 0x10000000,
    EF_DELETE_AFTER_RUN = 0x20000000,
    EF_ASK_FIRST = 0x40000000,
    EF_AFTER_RESTART = 0x80000000,
};
enum : uint32_t {
    EF2_GROUP_SHOW_MASK = 0x3,
    EF2_DESKTOP_SHOW_MASK = 0xC,
    EF2_READ_ONLY = 0x1000,
    EF2_REGISTRY_SCRIPT = 0x2000,
    EF2_TYPE_LIBRARY = 0x4000,
    EF2_IN_USE_POLICY = 0x30000,
    IN_USE_RENAME_ASIDE = 0x10000,
    IN_USE_FORBIDDEN = 0x20000,
    EF2_FRAMEWORK_CONDITION = 0x700000,
    EF2_FRAMEWORK_SHIFT = 20,
};

enum {
    TARGET_INSTALL_DIR = 0,
    TARGET_WINDOWS = 1,
    TARGET_SYSTEM = 2,
    TARGET_FONTS = 3,
    TARGET_INSTALL_DIR_NAME = 4,
    TARGET_DESKTOP = 5,
    TARGET_COMMON_DESKTOP = 6,
    TARGET_TEMP = 7,
    TARGET_STRING9 = 8,
    TARGET_MY_DOCUMENTS = 9,
    TARGET_APP_DATA = 10,
};

enum {
    STATUS_NONE = 0,
    STATUS_REPLACED = 23,
    STATUS_NEW = 25,
    STATUS_CANNOT_PLACE = 27,
    STATUS_DEFERRED = 500,
    STATUS_SKIPPED = 501,
    STATUS_KEPT = 502,
};

// ---- wizard look: screen layouts, controls, images, title ----------------
// ScreenLayout, addressed by SetupInfo's SI_SCREEN_LAYOUTS offsets.
enum {
    SL_FLAGS = 0x00,
    SL_BACKGROUND = 0x04,
    SL_TEXT_COLOUR = 0x08,
    SL_FIELD_BACKGROUND = 0x0C,
    SL_SIDE_WIDTH = 0x10,
    SL_SIDE_BACKGROUND = 0x14,
    SL_SIDE_IMAGE = 0x18,
    SL_HEADER_HEIGHT = 0x1C,
    SL_HEADER_BACKGROUND = 0x20,
    SL_HEADER_TEXT_COLOUR = 0x24,
    SL_HEADER_IMAGE = 0x28,
    SL_SCREEN_CONTROL_COUNT = 0x2C,   // u16
    SL_HEADER_CONTROL_COUNT = 0x2E,   // u16
    SL_SCREEN_CONTROLS = 0x30,        // offset from the layout record
    SL_HEADER_CONTROLS = 0x34,        // offset from the layout record
    SL_FIXED_SIZE = 0x38,
};
enum : uint32_t {
    SLF_SIDE_SEPARATOR = 0x10,
    SLF_SIDE_IMAGE_CENTRED = 0x20,
    SLF_SIDE_IMAGE_FRAMED = 0x40,
    SLF_HEADER_SEPARATOR = 0x100,
    SLF_HEADER_IMAGE_VCENTRED = 0x200,
    SLF_HEADER_IMAGE_FRAMED = 0x400,
    SLF_HEADER_IMAGE_RIGHT = 0x800,
};
static const uint32_t COLOUR_NOT_SET = 0xFFFFFFFF;

// ControlRecord, 32 bytes; coordinates in the owning panel's client area.
enum {
    CR_KIND = 0x00,         // u16
    CR_ID = 0x02,           // u16
    CR_STYLE = 0x04,
    CR_EX_STYLE = 0x08,
    CR_FLAGS = 0x0C,
    CR_LEFT = 0x10,
    CR_TOP = 0x14,
    CR_RIGHT = 0x18,
    CR_BOTTOM = 0x1C,
    CONTROL_RECORD_SIZE = 32,
};
enum : uint32_t { CF_FIELD = 0x1 };
enum {
    CTRL_STATIC = 1,
    CTRL_EDIT = 2,
    CTRL_PUSHBUTTON = 3,
    CTRL_CHECKBOX = 4,
    CTRL_RADIO = 5,
    CTRL_GROUPBOX = 6,
    CTRL_PROGRESS = 12,
    CTRL_RICHTEXT = 15,
};

// Screen types: the index of a layout and of the screen's message group.
enum {
    SCREEN_WELCOME = 0,
    SCREEN_INFORMATION = 1,
    SCREEN_LICENSE = 2,
    SCREEN_DIRECTORY = 3,
    SCREEN_CONFIRMATION = 4,
    SCREEN_INSTALLING = 5,
    SCREEN_FINISH = 6,
    SCREEN_VERSION = 10,
    SCREEN_LANGUAGE = 13,
};

// Fixed control ids.
enum {
    ID_NEXT = 1,
    ID_CANCEL = 2,
    ID_BACK = 1045,
    ID_HEADER_TITLE = 1046,
    ID_HEADER_SUBTITLE = 1047,
    ID_TEXT_FIRST = 1000,   // 1000..1003: a screen's texts 2..5
    // Directory screen.
    ID_FOLDER = 1004,
    ID_BROWSE = 1005,
    ID_SPACE_NEEDED = 1016,
    ID_SPACE_NEEDED_LABEL = 1017,
    ID_SPACE_AVAILABLE_LABEL = 1018,
    ID_SPACE_AVAILABLE = 1019,
    // Installing screen.
    ID_PROGRESS_FILE = 1008,
    ID_PROGRESS_BAR = 1009,
    ID_PROGRESS_PERCENT = 1010,
    ID_PROGRESS_GROUP = 1011,
};

// ImageTable (BLOCK_IMAGES): u32 count N, N u32 offsets (image i at the u32
// at 4*i), then packed DIBs: BITMAPINFOHEADER, colour table, bits.
enum { IMAGE_TABLE_COUNT = 0, DIB_HEADER_SIZE = 40 };

// TitleStyle (BLOCK_TITLE_STYLE).
enum { TS_SHADOW_COLOUR = 0, TS_TEXT_COLOUR = 4, TS_ALIGNMENT = 8, TS_FONT = 12, TS_SIZE = 72 };

// ---- INI, registry and file-edit entries (BLOCK_INI_ENTRIES..FILE_EDITS) --
// Each block: u16 count, then the records. Stored scrambled (format/entries.h).
enum { ENTRY_COUNT = 0, ENTRY_FIRST_RECORD = 2 };
// INI entry: u8 flags, then the texts file, section, key, value.
enum { IE_FLAGS = 0, IE_FIXED_SIZE = 1 };
enum : uint8_t { INIF_KEEP_EXISTING = 0x1 };
// Registry entry: u32 root index, u8 flags, then the texts key, value name, data.
enum { RE_ROOT = 0, RE_FLAGS = 4, RE_FIXED_SIZE = 5 };
enum : uint8_t { REGF_KEEP_EXISTING = 0x1, REGF_NUMBER = 0x2, REGF_DELETE = 0x4 };
// File edit: u32 offset, u32 pattern length, u32 reserved, u8 flags, then the
// texts file and text, then pattern-length bytes of pattern.
enum { XE_OFFSET = 0, XE_PATTERN_LENGTH = 4, XE_RESERVED = 8, XE_FLAGS = 12, XE_FIXED_SIZE = 13 };
enum : uint8_t { EDITF_APPEND = 0x8, EDITF_NEW_LINE = 0x10 };
static const uint32_t EDIT_NO_OFFSET = 0xFFFFFFFF;
// The search window of a file edit's pattern slides by half its size, so
// longer patterns are not found across its steps.
enum { EDIT_SEARCH_WINDOW = 32768, EDIT_SEARCH_STEP = 16384, EDIT_PATTERN_MAX = EDIT_SEARCH_STEP };

// ---- uninstall log (appended to the installed uninstaller) ---------------
// Blocks in BlockHeader form; the package's BLOCK_UNINSTALL_KEYS body holds
// the options and registry-key blocks that are copied into the log.
enum : uint16_t {
    ULOG_FILES = 0x1235,
    ULOG_SHORTCUTS = 0x1236,
    ULOG_REGISTRY_KEYS = 0x1237,
    ULOG_UNINSTALL_OPTIONS = 0x123A,
    // setupkit's own: the uninstaller's texts in the installation's language,
    // carried in the package's BLOCK_UNINSTALL_KEYS body; u32 count, then
    // count log strings, numbered UT_*.
    ULOG_TEXTS = 0x1240,
    ULOG_END = 0x7F7F,
};
enum : uint16_t { ULOG_END_FLAGS = 0x2 };

// The texts of a ULOG_TEXTS block. Those marked "%s" get a path, or a list
// of paths one per line.
enum {
    UT_CAPTION = 0,       // caption of every window
    UT_CONFIRM = 1,       // "Remove ... and all of its components?"
    UT_REMOVING = 2,      // above the progress bar
    UT_DONE = 3,          // the summary
    UT_RESTART = 4,       // added when files go at the next restart
    UT_KEPT_FOLDERS = 5,  // added for folders that hold other files ("%s")
    UT_NOT_REMOVED = 6,   // added for what could not be removed ("%s")
    UT_FILE_IN_USE = 7,   // Retry/Cancel for a file that must not be in use ("%s")
    UT_COUNT = 8,
};

// Flags of a file record.
enum : uint8_t {
    ULF_SHARED = 0x1,
    ULF_FONT = 0x2,
    ULF_SELF_REGISTERED = 0x4,
    ULF_MUST_NOT_BE_IN_USE = 0x8,
};

// ---- operating systems ---------------------------------------------------
enum : uint32_t {
    OS_WIN95 = 0x2000,
    OS_WIN98 = 0x4000,
    OS_WINME = 0x8000,
    OS_WINNT4 = 0x10000,
    OS_WIN2000 = 0x20000,
    OS_WINXP = 0x40000,
    OS_VISTA = 0x80000,
    OS_ALL = 0xFE000,
};

// ---- run state -----------------------------------------------------------
enum { RESTART_NONE = 0, RESTART_NEEDED = 1, RESTART_NOW = 16 };
enum { ERROR_STATE_SYSTEM = 1000 };

// Decompression failure codes kept for the finish screen.
enum : uint32_t {
    DECOMP_BLOCK_ZLIB_INIT = 0x3000,
    DECOMP_BLOCK_ZLIB_DATA = 0x3100,
    DECOMP_BLOCK_BZIP2_INIT = 0x4000,
    DECOMP_BLOCK_BZIP2_DATA = 0x4100,
    DECOMP_FILE_ZLIB_INIT = 0x1000,
    DECOMP_FILE_ZLIB_DATA = 0x1100,
    DECOMP_FILE_BZIP2_INIT = 0x2000,
    DECOMP_FILE_BZIP2_DATA = 0x2100,
};
