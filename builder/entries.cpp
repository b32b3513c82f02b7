/*
 * Turns a language set's INI, registry and file-edit entries into the stored blocks and turns
 * stored blocks back into readable lines. Each body function runs the same path: StartBlock writes
 * the count, each entry adds its fixed fields and then its texts, and Finish scrambles the result.
 * DescribeEntryBlock goes the other way. The field order written here must match what ForEachEntry
 * reads, and the block id must be the same in both directions. UninstallEntryValues only produces
 * ordinary registry entries, for RegistryEntriesBody to encode.
 */
#include "builder/entries.h"

#include <cstdio>

#include "builder/record.h"
#include "format/entries.h"

namespace setupkit {

namespace {

// A text ends at its NUL in the package: one inside it would shift every
// field behind it.
void CheckText(const std::string& text, const std::string& what) {
    if (text.find('\0') != std::string::npos) throw BuildError(what + " holds a NUL character");
}

// The count field has 16 bits, so a longer list is refused rather than stored with a wrapped
// count: 65,537 would read back as 1.
template <typename Spec>
Record StartBlock(const std::vector<Spec>& entries, const char* what) {
    if (entries.size() > 0xFFFF) throw BuildError(std::string("a language set holds more than 65,535 ") + what);
    Record r(ENTRY_FIRST_RECORD);
    r.U16(ENTRY_COUNT, (uint16_t)entries.size());
    return r;
}

// Moves the bytes out of r, which must not be used afterwards. Scrambling comes last because it
// covers the finished block.
Bytes Finish(uint16_t id, Record& r) {
    ScrambleEntryBlock(id, r.bytes.data(), r.Offset());
    return std::move(r.bytes);
}

void AppendTexts(Record& r, std::initializer_list<const std::string*> texts, const std::string& what) {
    for (const std::string* t : texts) {
        CheckText(*t, what);
        r.AppendText(*t);
    }
}

// Keeps a value on one output line: a tab becomes \t and byte 1 becomes \x01. Bytes from 0x80 up
// pass unchanged, so UTF-8 text stays readable.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += (char)c;
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += (char)c;
    }
    return out + "\"";
}

}  // namespace

std::vector<RegistryEntrySpec> UninstallEntryValues(const LanguageSpec& set, const UninstallEntrySpec& values,
                                                    const std::string& uninstaller, uint64_t bytes) {
    // Where the runtime writes the entry: the user's hive, or with
    // LBF_MACHINE_UNINSTALL_ENTRY the machine's when it may, else the user's.
    uint32_t root = set.flags & LBF_MACHINE_UNINSTALL_ENTRY ? ROOT_MACHINE_OR_USER : ROOT_CURRENT_USER;
    std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + set.product;
    std::string program = "#InstallDir#\\" + uninstaller;
    std::vector<RegistryEntrySpec> out;
    // An empty text leaves its value out altogether instead of writing an empty one.
    auto text = [&](const char* name, const std::string& data) {
        if (!data.empty()) out.push_back({root, key, name, data, 0});
    };
    // Numbers travel as decimal text; REGF_NUMBER is what marks them as numeric.
    auto number = [&](const char* name, uint64_t n) { out.push_back({root, key, name, std::to_string(n), REGF_NUMBER}); };
    text("DisplayVersion", values.version);
    text("Publisher", values.publisher);
    text("DisplayIcon", values.icon.empty() ? program : values.icon);
    text("InstallLocation", "#InstallDir#");
    // Windows expects this value in KB. Rounding up turns 1 byte into 1 and 1025 bytes into 2.
    number("EstimatedSize", (bytes + 1023) / 1024);
    text("URLInfoAbout", values.url);
    text("HelpLink", values.helpLink);
    if (values.noModify) number("NoModify", 1);
    if (values.noRepair) number("NoRepair", 1);
    // The quotes keep the path in one piece when the install folder contains spaces.
    text("QuietUninstallString", "\"" + program + "\" /S");
    return out;
}

// Returns null for an index above 4, which callers have to handle.
const char* RegistryRootName(uint32_t index) {
    static const char* const kNames[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKLM_OR_HKCU"};
    return index <= ROOT_MACHINE_OR_USER ? kNames[index] : nullptr;
}

// An empty list gives no bytes at all, not a block with a count of 0. Each record is one flag byte
// followed by file, section, key and value.
Bytes IniEntriesBody(const std::vector<IniEntrySpec>& entries) {
    if (entries.empty()) return {};
    Record r = StartBlock(entries, "INI entries");
    for (const auto& e : entries) {
        uint8_t flags = e.flags;
        r.Append(&flags, 1);
        AppendTexts(r, {&e.file, &e.section, &e.key, &e.value}, "INI entry '" + e.key + "'");
    }
    return Finish(BLOCK_INI_ENTRIES, r);
}

Bytes RegistryEntriesBody(const std::vector<RegistryEntrySpec>& entries) {
    if (entries.empty()) return {};
    Record r = StartBlock(entries, "registry entries");
    for (const auto& e : entries) {
        // The root is checked here because it is stored as a bare number, and RegistryRootName has
        // names for these five only.
        if (e.root > ROOT_MACHINE_OR_USER)
            throw BuildError("registry entry '" + e.key + "': root index " + std::to_string(e.root) + " is not 0 to 4");
        uint8_t fixed[RE_FIXED_SIZE];
        PutU32(fixed + RE_ROOT, e.root);
        fixed[RE_FLAGS] = e.flags;
        r.Append(fixed, sizeof fixed);
        AppendTexts(r, {&e.key, &e.name, &e.data}, "registry entry '" + e.key + "'");
    }
    return Finish(BLOCK_REGISTRY_ENTRIES, r);
}

Bytes FileEditsBody(const std::vector<FileEditSpec>& entries) {
    if (entries.empty()) return {};
    Record r = StartBlock(entries, "file edits");
    for (const auto& e : entries) {
        // Zeroed so that bytes no field covers have a fixed value and equal input gives equal
        // output.
        uint8_t fixed[XE_FIXED_SIZE] = {};
        PutU32(fixed + XE_OFFSET, e.offset);
        PutU32(fixed + XE_PATTERN_LENGTH, (uint32_t)e.pattern.size());
        fixed[XE_FLAGS] = e.flags;
        r.Append(fixed, sizeof fixed);
        AppendTexts(r, {&e.file, &e.text}, "the file edit of '" + e.file + "'");
        // The pattern is raw bytes and may contain NULs, so it skips CheckText and relies on the
        // length stored in the fixed part.
        r.Append(e.pattern.data(), e.pattern.size());
    }
    return Finish(BLOCK_FILE_EDITS, r);
}

// body is taken by value because descrambling works in place; the caller's block stays scrambled.
bool DescribeEntryBlock(uint16_t id, Bytes body, std::vector<std::string>* lines) {
    DescrambleEntryBlock(id, body.data(), (uint32_t)body.size());
    return ForEachEntry(id, ByteView{body.data(), (uint32_t)body.size()}, [&](const EntryView& e) {
        std::string line;
        if (id == BLOCK_INI_ENTRIES) {
            line = "ini " + Quoted(e.file) + " [" + e.section + "] " + e.key + " = " + Quoted(e.value);
            if (e.flags & INIF_KEEP_EXISTING) line += " keep_existing";
        } else if (id == BLOCK_REGISTRY_ENTRIES) {
            const char* root = RegistryRootName(e.root);
            line = "registry " + (root ? std::string(root) : "root " + std::to_string(e.root)) + "\\" + e.key + " ";
            std::string name = *e.name ? Quoted(e.name) : "(default)";
            // A delete entry with a name removes that value; without one it stands for the whole
            // key. When setting, an empty name means the key's default value.
            if (e.flags & REGF_DELETE) line += *e.name ? "delete " + name : "delete_key";
            else line += name + " = " + (e.flags & REGF_NUMBER ? "dword " : "") + Quoted(e.value);
            if (e.flags & REGF_KEEP_EXISTING) line += " keep_existing";
        } else {
            line = "file_edit " + Quoted(e.file);
            // The order matters: append wins over an offset, and an offset over a pattern. An
            // entry with none of them is printed as having no place.
            if (e.flags & EDITF_APPEND) line += e.flags & EDITF_NEW_LINE ? " append new_line" : " append";
            else if (e.offset != EDIT_NO_OFFSET) line += " at " + std::to_string(e.offset);
            else if (e.patternLength) line += " after " + Quoted(std::string((const char*)e.pattern, e.patternLength));
            else line += " (no place)";
            line += ": " + Quoted(e.value);
        }
        lines->push_back(line);
    });
}

}  // namespace setupkit
