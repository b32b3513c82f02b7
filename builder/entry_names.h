// Names of the file-entry settings, shared by the manifest (which reads
// them) and inspect (which prints them), so both speak the same words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace setupkit {

struct NamedValue {
    const char* name;
    uint32_t value;
};

struct NameTable {
    const NamedValue* items;
    size_t count;
    const NamedValue* begin() const { return items; }
    const NamedValue* end() const { return items + count; }
};

NameTable EntrySwitches();   // entryFlags bits set by `name = true`
NameTable TargetFolders();   // "install" -> TARGET_INSTALL_DIR, ... (TARGET_STRING9 has no name)
NameTable Systems();         // "win95" -> OS_WIN95, ...
NameTable InUsePolicies();   // "restart", "rename", "forbidden" -> EF2_IN_USE_POLICY values
NameTable RegisterKinds();   // "self", "type_library", "registry_script" -> entryFlags2 bits
NameTable ShowModes();       // "normal", "minimized", "maximized" -> a shortcut's two show-mode bits
NameTable RunStages();       // "after_install", ... -> EF_RUN_STAGE values
NameTable RunSwitches();     // "wait", "delete_after", ... -> entryFlags bits of a run entry
NameTable DotNetVersions();  // "1.0" .. "3.0" -> EF2_FRAMEWORK_CONDITION numbers

// The entry's settings in manifest words, e.g.
// "target=system os=winxp,vista only_if_absent read_only in_use=rename".
std::string DescribeEntry(uint16_t kind, uint32_t flags, uint32_t flags2, uint32_t targetFolder);

// One line per shortcut kind the entry has (strings 1 to 7 in `strings`),
// e.g. 'shortcut "Hello.lnk" in "#Start Menu#\Hello", "#QuickLaunch#"
// show=minimized all_users'. The flag bits it describes are taken out of
// flags and flags2.
std::vector<std::string> DescribeShortcuts(uint32_t& flags, uint32_t& flags2, uint16_t iconIndex,
                                           const std::vector<std::string>& strings);

}  // namespace setupkit
