/*
 * Holds the word tables for file-entry settings and uses them to print an entry's flag words as
 * text. The table functions hand out views of static arrays, so the views stay valid for the
 * program's whole run. DescribeEntry notes which bits it has explained and prints the rest in hex,
 * so unknown settings stay visible. DescribeShortcuts clears the bits it prints from the caller's
 * variables; called first, it keeps them out of DescribeEntry's leftovers.
 */
#include "builder/entry_names.h"

#include <algorithm>
#include <cstdio>

#include "format/layout.h"

namespace setupkit {

namespace {

// DescribeEntry walks this table both to print the names and to mark the bits as known, so a
// switch added here is printed without further code.
const NamedValue kSwitches[] = {
    {"check_version", EF_CHECK_VERSION}, {"check_language", EF_CHECK_LANGUAGE}, {"plain_cancel", EF_PLAIN_CANCEL},
    {"external", EF_EXTERNAL},           {"only_if_absent", EF_ONLY_IF_ABSENT}, {"no_uninstall", EF_NO_UNINSTALL},
    {"source_media", EF_SOURCE_MEDIA},   {"shared_dll", EF_SHARED_DLL},         {"screen_saver", EF_SCREEN_SAVER},
    {"download", EF_DOWNLOAD},
};
const NamedValue kTargets[] = {
    {"install", TARGET_INSTALL_DIR},   {"windows", TARGET_WINDOWS},
    {"system", TARGET_SYSTEM},         {"fonts", TARGET_FONTS},
    {"install_flat", TARGET_INSTALL_DIR_NAME}, {"desktop", TARGET_DESKTOP},
    {"common_desktop", TARGET_COMMON_DESKTOP}, {"temp", TARGET_TEMP},
    {"my_documents", TARGET_MY_DOCUMENTS},     {"app_data", TARGET_APP_DATA},
};
const NamedValue kSystems[] = {
    {"win95", OS_WIN95}, {"win98", OS_WIN98}, {"winme", OS_WINME}, {"winnt4", OS_WINNT4},
    {"win2000", OS_WIN2000}, {"winxp", OS_WINXP}, {"vista", OS_VISTA},
};
// The value 0 is the default policy; DescribeEntry prints nothing for it.
const NamedValue kInUse[] = {{"restart", 0}, {"rename", IN_USE_RENAME_ASIDE}, {"forbidden", IN_USE_FORBIDDEN}};
const NamedValue kRegister[] = {{"self", 0}, {"type_library", EF2_TYPE_LIBRARY}, {"registry_script", EF2_REGISTRY_SCRIPT}};
// Plain values before any shift: the desktop shortcut keeps its mode two bits higher than the
// group shortcut.
const NamedValue kShowModes[] = {{"normal", 0}, {"minimized", 1}, {"maximized", 2}};
// The stages are numbers in one bit field, not separate flags: stage 3 shares bits with 1 and 2.
// Compare the whole masked field instead of testing single bits.
const NamedValue kRunStages[] = {
    {"after_install", 1 * EF_RUN_STAGE_UNIT},
    {"finish_screen", 2 * EF_RUN_STAGE_UNIT},
    {"after_wizard", 3 * EF_RUN_STAGE_UNIT},
    {"optional", 4 * EF_RUN_STAGE_UNIT},
};
const NamedValue kRunSwitches[] = {
    {"wait", EF_WAIT},         {"delete_after", EF_DELETE_AFTER_RUN}, {"ask_first", EF_ASK_FIRST},
    {"document", EF_DOCUMENT}, {"after_restart", EF_AFTER_RESTART},
};
// Values of the field after shifting down; 0 is absent because it means no condition.
const NamedValue kDotNet[] = {{"1.0", 1}, {"1.1", 2}, {"2.0", 3}, {"3.0", 4}};

// The size is deduced from the array, so a table can grow without a count to update.
template <size_t N>
NameTable Table(const NamedValue (&t)[N]) {
    return {t, N};
}

std::string Hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Needs an exact match and returns the first one, so it suits single values, not combined flags.
std::string NameOr(NameTable t, uint32_t value, const std::string& otherwise) {
    for (const auto& n : t)
        if (n.value == value) return n.name;
    return otherwise;
}

}  // namespace

NameTable EntrySwitches() { return Table(kSwitches); }
NameTable TargetFolders() { return Table(kTargets); }
NameTable Systems() { return Table(kSystems); }
NameTable InUsePolicies() { return Table(kInUse); }
NameTable RegisterKinds() { return Table(kRegister); }
NameTable ShowModes() { return Table(kShowModes); }
NameTable RunStages() { return Table(kRunStages); }
NameTable RunSwitches() { return Table(kRunSwitches); }
NameTable DotNetVersions() { return Table(kDotNet); }

std::string DescribeEntry(uint16_t kind, uint32_t flags, uint32_t flags2, uint32_t target) {
    std::string o;
    auto word = [&](const std::string& w) { o += (o.empty() ? "" : " ") + w; };
    if (kind & KIND_UNINSTALLER) word("uninstaller");
    if (kind & KIND_PATCH) word("patch");
    // Both named bits may be set together; other kind bits are shown in hex instead of being
    // dropped.
    if (kind & ~(KIND_UNINSTALLER | KIND_PATCH)) word("kind=" + Hex(kind));
    if (flags & EF_FOLDER) word("folder");
    if (target == TARGET_STRING9) word("target=path");
    else if (target != TARGET_INSTALL_DIR) word("target=" + NameOr(TargetFolders(), target, Hex(target)));
    // An entry for all systems prints nothing. A mask without a named system prints os=none, which
    // keeps it distinct from that default.
    if ((flags & EF_OS_MASK) != OS_ALL) {
        std::string os;
        for (const auto& s : kSystems)
            if (flags & s.value) os += (os.empty() ? "" : ",") + std::string(s.name);
        word("os=" + (os.empty() ? std::string("none") : os));
    }
    // Collects the bits that have been explained. A bit printed by new code must be added here
    // too, or it shows up again under flags+.
    uint32_t known = EF_FOLDER | EF_OS_MASK | EF_FILE_TIMES | EF_REGISTER;
    for (const auto& s : kSwitches) {
        known |= s.value;
        if (flags & s.value) word(s.name);
    }
    if (flags & EF_FILE_TIMES) word("file_times");
    // A registry script wins over a type library when both bits are set.
    uint32_t registerKind = flags2 & EF2_REGISTRY_SCRIPT ? EF2_REGISTRY_SCRIPT : flags2 & EF2_TYPE_LIBRARY;
    if (flags & EF_REGISTER) word("register=" + NameOr(RegisterKinds(), registerKind, ""));
    if (flags2 & EF2_READ_ONLY) word("read_only");
    if (flags2 & EF2_IN_USE_POLICY) word("in_use=" + NameOr(InUsePolicies(), flags2 & EF2_IN_USE_POLICY, "restart"));
    // The register-kind bits count as explained only when EF_REGISTER is set; otherwise no word
    // above mentions them and they belong in flags2+.
    uint32_t known2 = EF2_READ_ONLY | EF2_IN_USE_POLICY | ((flags & EF_REGISTER) ? EF2_TYPE_LIBRARY | EF2_REGISTRY_SCRIPT : 0);
    // Run switches and the .NET condition are read only for entries with a run stage. Without one,
    // their bits fall through to the leftovers.
    if (flags & EF_RUN_STAGE) {
        known |= EF_RUN_STAGE;
        word("run=" + NameOr(RunStages(), flags & EF_RUN_STAGE, Hex(flags & EF_RUN_STAGE)));
        for (const auto& s : kRunSwitches) {
            known |= s.value;
            if (flags & s.value) word(s.name);
        }
        // The field is shifted down to match kDotNet: a field value of 3 prints unless_dotnet=2.0.
        uint32_t dotnet = (flags2 & EF2_FRAMEWORK_CONDITION) >> EF2_FRAMEWORK_SHIFT;
        known2 |= EF2_FRAMEWORK_CONDITION;
        if (dotnet) word("unless_dotnet=" + NameOr(DotNetVersions(), dotnet, Hex(dotnet)));
    }
    // What is left has no word in this function, so it is given as hex, such as flags+0x40 if only
    // that bit remained.
    if (flags & ~known) word("flags+" + Hex(flags & ~known));
    if (flags2 & ~known2) word("flags2+" + Hex(flags2 & ~known2));
    return o;
}

std::vector<std::string> DescribeShortcuts(uint32_t& flags, uint32_t& flags2, uint16_t iconIndex,
                                           const std::vector<std::string>& strings) {
    std::vector<std::string> lines;
    // String numbers start at 1, so string 2 is strings[1]; passing 0 would index before the
    // start. Numbers past the end read as empty, which lets short lists through.
    auto text = [&](size_t string) { return string <= strings.size() ? strings[string - 1] : std::string(); };
    for (int desktop = 0; desktop < 2; desktop++) {
        size_t first = desktop ? 5 : 2;  // name, arguments, icon
        // Without a name there is no shortcut, and its flag bits stay set for the caller to see.
        if (text(first).empty()) continue;
        uint32_t allUsers = desktop ? EF_ALL_USERS_DESKTOP : EF_ALL_USERS_SHORTCUTS;
        uint32_t showMask = desktop ? EF2_DESKTOP_SHOW_MASK : EF2_GROUP_SHOW_MASK;
        // Brings both fields to the range of kShowModes: desktop bits worth 8 become 2, maximized.
        uint32_t show = (flags2 & showMask) >> (desktop ? 2 : 0);
        std::string o = desktop ? "desktop shortcut \"" + text(first) + "\"" : "shortcut \"" + text(first) + "\" in";
        if (!desktop) {
            // As the runtime splits the list: an empty text after the last ";" ends it.
            std::string list = text(1);
            // "A;B;" gives A and B, since at then equals the size. "A;;B" keeps the empty middle
            // part, and an empty list still prints one empty folder because at is 0.
            for (size_t at = 0;;) {
                size_t end = std::min(list.find(';', at), list.size());
                if (at == list.size() && at != 0) break;
                o += std::string(at ? "," : "") + " \"" + list.substr(at, end - at) + "\"";
                if (end == list.size()) break;
                at = end + 1;
            }
        }
        if (!text(first + 1).empty()) o += " arguments \"" + text(first + 1) + "\"";
        if (!text(first + 2).empty()) o += " icon \"" + text(first + 2) + "\"";
        if (!desktop && iconIndex) o += " icon_index=" + std::to_string(iconIndex);
        if (show) o += " show=" + NameOr(ShowModes(), show, "normal");
        if (flags & allUsers) o += " all_users";
        // Cleared only after use, as show and all_users above are read from the same variables.
        flags &= ~allUsers;
        flags2 &= ~showMask;
        lines.push_back(o);
    }
    return lines;
}

}  // namespace setupkit
