// Reads a setup file back through the runtime's checked views and reports
// what it holds. Damage never crashes it: what cannot be read becomes a
// problem in the report.
#pragma once
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/package.h"

namespace setupkit {

struct InspectedBlock {
    uint32_t offset;        // of the header in the file
    uint16_t id;
    uint16_t flags;
    uint32_t size;
    uint32_t unpacked;      // body length after decompression
};

struct InspectedFile {
    std::string path;       // string 0
    uint32_t fileSize, storedSize, dataOffset, checksum, flags, flags2, targetFolder;
    uint16_t kind;
    int method;             // first byte of the stored data; -1 when outside the file data
    std::string targetPath; // string 9
    bool hasVersion = false;
    uint32_t versionMS = 0, versionLS = 0, languageId = 0;
    uint16_t iconIndex = 0;
    std::vector<std::string> shortcutStrings;  // strings 1 to 7
};

struct InspectedSet {
    std::string setName;    // as stored, with its language list
    std::string displayName;
    std::string languageList;  // "0x0409,0x0809", empty when none
    uint16_t codePage = 0;     // of the texts, 0 when not stated
    std::string product;
    std::string defaultDir;
    std::vector<uint8_t> screens;  // up to the end mark
    std::array<unsigned, MESSAGE_GROUP_COUNT> messageCounts{};  // non-empty texts
    MessageGroups messages;
    bool hasFileList = false;
    std::vector<InspectedFile> files;
    bool hasUninstallKeys = false;
    std::vector<uint32_t> uninstallOptions;
    std::vector<std::string> uninstallKeys;   // "HKLM\\Software\\..."
    std::vector<std::string> uninstallTexts;  // the uninstaller's texts (ULOG_TEXTS)
    std::vector<std::string> entries;         // INI, registry and file-edit entries, one line each
};

// One file of the file-data stream: the setup file, or a volume file beside it.
struct InspectedVolume {
    std::string name;              // file name, e.g. "setup.D01"
    std::filesystem::path path;    // a volume file's; empty for the setup file
    uint32_t dataSize = 0;         // bytes of the stream it holds
    uint64_t streamStart = 0;      // stream offset of its first byte
};

// A screen layout as the runtime reads it.
struct InspectedLayout {
    int type;
    int32_t sideWidth, headerHeight;
    uint32_t sideImage, headerImage;
    uint16_t controls, headerControls;
};

struct Inspection {
    uint32_t signatureOffset = 0;
    std::vector<InspectedBlock> blocks;
    bool hasSetupInfo = false;
    uint32_t setupFlags = 0, setupFlags2 = 0, checkRoot = 0;
    int32_t wizardWidth = 0, wizardHeight = 0;
    std::string fontFace, checkKey, requiredFile, downloadLocation;
    int32_t fontHeight = 0, fontWeight = 0;
    std::array<uint8_t, PACKAGE_IDENTITY_SIZE> identity{};
    std::vector<std::pair<int32_t, int32_t>> screenSizes;
    std::vector<InspectedLayout> layouts;
    uint32_t barControls = 0;
    std::vector<std::string> images;    // "164x300 8-bit" per image of the table
    std::vector<InspectedSet> sets;
    bool hasUninstaller = false;
    uint32_t uninstallerSize = 0;       // the program in BLOCK_UNINSTALLER
    bool preview = false;               // a preview carries no file data
    std::map<uint32_t, std::array<uint8_t, 32>> downloadHashes;  // by data file (dataOffset)
    bool hasFileData = false;
    uint32_t fileDataOffset = 0, fileDataLength = 0;
    // The setup file's share of the stream, then every volume file found
    // beside it in a row; just the setup file when there are none.
    std::vector<InspectedVolume> volumes;
    uint64_t streamLength = 0;     // what they hold together
    std::vector<std::string> notes;     // facts worth a line (extension tag, preview)
    std::vector<std::string> problems;  // what the runtime would trip over
};

// Throws BuildError only when there is no package at all. With the setup
// file's path, the volume files beside it are read as well.
Inspection InspectSetupFile(const Bytes& file, const std::filesystem::path& path = {});

// Decompresses every file, reading across volumes, and compares size and
// checksum; one problem per file that fails.
std::vector<std::string> VerifyFiles(const Bytes& file, const Inspection& report);

std::string FormatInspection(const Inspection& report);

const char* BlockName(uint16_t id);  // "SETUP_INFO", ..., "?" for an unknown id

}  // namespace setupkit
