// The builder's C++ interface: a plain description of a setup package and
// the functions that turn it into bytes. The manifest reader, the CLI and
// the tests all fill a PackageSpec and call BuildPackage.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/layout.h"

namespace setupkit {

// Every failure of the builder: bad descriptions, bad manifests, missing or
// unreadable files. The text names what is wrong.
struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Store: a zlib stream of uncompressed blocks, for data that does not
// compress (media, archives): quick to build and to install.
enum class Compression { None, Zlib, Bzip2, Store };

using Bytes = std::vector<uint8_t>;

// The version block of an entry whose flags ask to compare versions or
// languages with an existing file.
struct VersionSpec {
    uint32_t fileMS = 0, fileLS = 0;        // compared with the existing file's
    uint32_t productMS = 0, productLS = 0;  // stored behind them, not compared
    uint16_t language = 0;                  // LANGID compared with the existing file's
};

// One file-list entry. Texts are bytes in the package's ANSI code page.
// EF_EXTERNAL and EF_SOURCE_MEDIA entries store no data; their size and
// checksum still come from `data` when it is given. The stored data of an
// EF_DOWNLOAD entry goes into a data file of its own (DownloadFile).
struct FileSpec {
    std::string path;                  // relative path, "\" separators (string 0)
    Bytes data;                        // the file's contents
    bool folder = false;               // a folder entry (EF_FOLDER): no data
    std::optional<Compression> compression;  // unset: the package's choice
    uint32_t flags = OS_ALL;           // entryFlags without EF_FOLDER/EF_FILE_TIMES
    uint32_t flags2 = 0;
    uint32_t targetFolder = TARGET_INSTALL_DIR;
    uint16_t kind = 0;
    uint16_t iconIndex = 0;
    std::optional<uint64_t> fileTime;  // FILETIME for all three times (EF_FILE_TIMES)
    std::vector<std::string> strings;  // strings 1..9 (shortcuts, arguments, ...)
    // With EF_CHECK_VERSION or EF_CHECK_LANGUAGE; unset: read from the
    // version resource of `data`, which must then be a PE file with one.
    std::optional<VersionSpec> version;
};

// A registry key the uninstaller removes. root: the predefined key's
// handle value, e.g. 0x80000002 for HKEY_LOCAL_MACHINE.
struct RegistryKeySpec {
    uint32_t root = 0x80000002u;
    std::string key;
};

// The uninstaller. BLOCK_UNINSTALLER holds its program; every language set
// gets a KIND_UNINSTALLER entry in front of its files, whose stored data
// (appended to the program when it is installed) is the closing block of
// an empty uninstall log, and a BLOCK_UNINSTALL_KEYS with the options and
// keys for the uninstaller. The Uninstall entry itself is asked for by
// each set's LBF_UNINSTALL_ENTRY; such a set's keys start with its
// product's Uninstall key under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
//
// With logBeside the installation writes the log into the file beside the
// program named like it with ".dat" for its extension, and the program is
// installed exactly as given (a signed one keeps its signature): its entry
// stores no data and every set gets LBF_LOG_BESIDE_UNINSTALLER.
struct UninstallerSpec {
    Bytes program;                             // a Windows program ("MZ")
    std::string name = "uninst.exe";           // path below the install folder
    std::array<uint32_t, 3> options{{2, 0, 0}};  // for the uninstaller; not read by the runtime
    std::vector<RegistryKeySpec> keys;
    bool logBeside = false;
};

// What Add or Remove Programs shows of the product beyond its name: values
// of its Uninstall entry, which each set with LBF_UNINSTALL_ENTRY writes as
// registry entries (before its own) under the root the runtime gives the
// entry. Empty texts are not written. InstallLocation, EstimatedSize (the
// set's installed bytes, in KB) and QuietUninstallString ("<uninstaller>"
// /S) are always written.
struct UninstallEntrySpec {
    std::string version;               // DisplayVersion
    std::string publisher;             // Publisher
    std::string url;                   // URLInfoAbout
    std::string helpLink;              // HelpLink
    std::string icon;                  // DisplayIcon, with path variables; empty: the uninstaller
    bool noModify = true;              // NoModify = 1: no "Change" button
    bool noRepair = true;              // NoRepair = 1: no "Repair" button
};

// A block written as given, for packages the builder would not make itself.
struct RawBlock {
    uint16_t id = 0;
    Bytes data;                        // the body before compression
    Compression compression = Compression::None;
    std::optional<uint16_t> flags;     // header flags; unset: from compression
};

struct PreviousFolder {
    uint32_t registryRoot = ROOT_LOCAL_MACHINE;  // root index 0..4
    std::string registryKey;           // empty: no registry lookup
    std::string registryValue;
    std::string iniFile;               // all three empty: no INI lookup
    std::string iniSection;
    std::string iniKey;
};

using MessageGroups = std::array<std::vector<std::string>, MESSAGE_GROUP_COUNT>;

// System changes a language set makes after a successful installation, in
// the order given. A file is a file reference: the path of one of the set's
// file entries (its installed copy) or a path with variables.
struct IniEntrySpec {
    std::string file, section, key;
    std::string value;                 // with path variables
    uint8_t flags = 0;                 // INIF_KEEP_EXISTING
};

struct RegistryEntrySpec {
    uint32_t root = ROOT_CURRENT_USER; // root index 0..4
    std::string key;                   // below the root, no leading "\"
    std::string name;                  // empty: the default value (to delete: the whole key)
    std::string data;                  // a text with variables; with REGF_NUMBER a decimal
                                       // text; ":hex:01,ff" gives binary data
    uint8_t flags = 0;                 // REGF_*
};

struct FileEditSpec {
    std::string file;
    std::string text;                  // with path variables
    uint32_t offset = EDIT_NO_OFFSET;  // where the text goes, or
    std::string pattern;               // after the first occurrence of these bytes, or
    uint8_t flags = 0;                 // EDITF_APPEND (EDITF_NEW_LINE): at the end
};

struct LanguageSpec {
    std::string name;                  // shown to the user, e.g. "English"
    std::vector<uint16_t> languages;   // written as "#Lang=0x0409,...#" before the name
    uint16_t codePage = 0;             // of the set's texts, for the runtime's font; 0: not stated
    std::string product;
    std::string installDir;            // "#Program Files#\Product", "#parent#", ...
    std::vector<uint8_t> screens;      // screen types in order, at most 15
    uint16_t flags = LBF_DIR_CHANGEABLE | LBF_APPEND_PRODUCT_NAME;
    uint32_t flags2 = 0;
    PreviousFolder previousFolder;
    MessageGroups messages;            // written exactly as given
    // The uninstaller's texts in UT_* order, written exactly as given into
    // the uninstall-keys block (ULOG_TEXTS) when the package has an uninstaller.
    std::vector<std::string> uninstallTexts;
    std::vector<FileSpec> files;
    std::vector<IniEntrySpec> iniEntries;
    std::vector<RegistryEntrySpec> registryEntries;
    std::vector<FileEditSpec> fileEdits;
    std::vector<RawBlock> rawBlocks;   // written after the set's own blocks
};

struct FontSpec {
    std::string face = "Tahoma";
    int32_t height = -11;
    int32_t weight = 400;
    uint8_t charset = 1;               // DEFAULT_CHARSET
};

struct BackgroundSpec {
    int32_t width = 0;                 // screen size the variant is made for
    int32_t height = 0;
    Bytes image;                       // body of BLOCK_BACKGROUND_IMAGE
};

struct PreviewSpec {
    uint16_t screen = 0;
    uint16_t language = 0;
};

// One control of a screen, header or button bar; coordinates in pixels of
// the panel that owns it.
struct ControlSpec {
    uint16_t kind = CTRL_STATIC;       // CTRL_*
    uint16_t id = 0;
    uint32_t style = 0, exStyle = 0;
    uint32_t flags = 0;                // CF_FIELD
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The look of one screen type. Colours are COLORREF or COLOUR_NOT_SET;
// images are numbers in PackageSpec::images (1 = the first), 0 = none.
struct ScreenLayoutSpec {
    uint32_t flags = 0;                // SLF_*
    uint32_t background = COLOUR_NOT_SET, textColour = COLOUR_NOT_SET, fieldBackground = COLOUR_NOT_SET;
    int32_t sideWidth = 0;
    uint32_t sideBackground = COLOUR_NOT_SET;
    uint32_t sideImage = 0;
    int32_t headerHeight = 0;
    uint32_t headerBackground = COLOUR_NOT_SET, headerTextColour = COLOUR_NOT_SET;
    uint32_t headerImage = 0;
    std::vector<ControlSpec> controls, headerControls;
};

// The title drawn on a full-screen background.
struct TitleStyleSpec {
    uint32_t shadowColour = 0x000000;
    uint32_t textColour = 0xFFFFFF;
    bool right = false;                // right-aligned, else left
    FontSpec font{"Arial", -40, 700, 1};
    bool italic = true;
};

struct PackageSpec {
    // SetupInfo
    uint32_t flags = 0;
    uint32_t flags2 = SIF2_BAR_SEPARATOR | SIF2_VISUAL_STYLES;
    uint32_t backgroundColour = 0x00FF0000;
    uint32_t gradientEndColour = 0;
    int32_t wizardWidth = 490;
    int32_t wizardHeight = 348;
    FontSpec font;
    uint32_t barColour = 0xFFFFFFFF;
    int32_t barHeight = 48;
    uint32_t checkRoot = 0;            // predefined key value, e.g. 0x80000002; 0 = none
    std::string checkKey;
    std::string requiredFile;
    std::string downloadLocation;      // the data files' address, to which "<offset>.bin" is appended

    Compression compression = Compression::Zlib;  // files without their own choice
    std::vector<LanguageSpec> languages;          // 1..16 sets
    std::optional<UninstallerSpec> uninstaller;
    UninstallEntrySpec uninstallEntry;            // with an uninstaller only
    std::vector<BackgroundSpec> backgrounds;      // BLOCK_SCREEN_SIZES + variants
    std::string backgroundTitle;                  // BLOCK_BACKGROUND_TITLE when not empty
    std::optional<TitleStyleSpec> titleStyle;     // BLOCK_TITLE_STYLE

    // The wizard's look. With defaultLook every screen type without its own
    // layout, and a bar without its own controls, get the default look's
    // (builder/look.h), whose drawn images follow `images` in the table.
    bool defaultLook = true;
    std::array<std::optional<ScreenLayoutSpec>, SCREEN_TYPE_COUNT> layouts;
    std::optional<std::vector<ControlSpec>> barControls;
    std::vector<Bytes> images;                    // packed DIBs (BLOCK_IMAGES)
    std::optional<PreviewSpec> preview;
    std::optional<Bytes> extensionDll;            // the image; the tag is added
    std::optional<Bytes> extensionData;
    std::vector<RawBlock> rawBlocksFirst;         // before BLOCK_SETUP_INFO
    std::vector<RawBlock> rawBlocks;              // before BLOCK_FILE_DATA
    unsigned threads = 0;                         // 0: one per core
    // Largest size of the setup file and of each volume file (NAME.D01,
    // ...) that continues its file data; 0: all of it in the setup file.
    uint64_t volumeSize = 0;
};

// A language set with the default English texts and screen sequence.
LanguageSpec DefaultLanguage(const std::string& product);
// A package with one default set: the one-line installer.
PackageSpec DefaultPackage(const std::string& product);

// Sets message (group, index), growing the group with empty texts.
void SetMessage(LanguageSpec& set, unsigned group, unsigned index, const std::string& text);

// The stored data of downloaded entries, kept out of the package: the file
// DownloadFileName(dataOffset) at the package's download location. Entries
// with the same contents share one.
struct DownloadFile {
    uint32_t dataOffset = 0;
    Bytes data;
};
std::string DownloadFileName(uint32_t dataOffset);  // "13168.bin"

// The package: signature, blocks, file data. Throws BuildError. The data
// files of downloaded entries go to `downloads` (dropped when it is null).
Bytes BuildPackage(const PackageSpec& spec, std::vector<DownloadFile>* downloads = nullptr);

// The same in two parts, for file data that is split over volumes: the
// signature and the blocks in front of the file data block, and the
// file-data stream.
struct PackageParts {
    Bytes head;
    Bytes stream;
    std::vector<DownloadFile> downloads;  // kept out of the package
};
PackageParts BuildPackageParts(const PackageSpec& spec);
// The file data block's header and length word for `held` bytes of the
// stream in the setup file.
Bytes FileDataHeader(uint32_t held);

// Refuses a stub the runtime could not find a package behind.
void CheckStub(const Bytes& stub);

// Writes stub + package to `output`, and with spec.volumeSize the volume
// files that continue its file data beside it (builder/volumes.h), through
// temporary files; on any failure nothing is left and the files of an
// earlier build are untouched. Volume files of an earlier build that this
// one does not write are removed. The data files of downloaded entries go
// into `downloads` (created when missing) the same way, before the setup
// file; a package that has some needs that folder.
void WriteSetupFile(const Bytes& stub, const PackageSpec& spec, const std::filesystem::path& output,
                    const std::filesystem::path& downloads = {});

}  // namespace setupkit
