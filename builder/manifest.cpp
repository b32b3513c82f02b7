// The manifest's top level: the text conversion, the order in which the tables
// are read, raw blocks and the uninstaller. The other tables are read in
// manifest_files, manifest_languages, manifest_look, manifest_shortcuts,
// manifest_entries, manifest_programs and manifest_registration.
#include "builder/manifest.h"
#include "builder/manifest_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include <toml++/toml.h>

#include "builder/code_pages.h"
#include "builder/entry_names.h"
#include "builder/extension_dll.h"
#include "builder/image.h"
#include "builder/messages.h"
#include "builder/output.h"
#include "builder/text_file.h"
#include "builder/volumes.h"
#include "format/bytes.h"

namespace setupkit {

namespace fs = std::filesystem;

// ---- text ------------------------------------------------------------------

std::string ToAnsi(const std::string& utf8, const std::string& what) { return ToCodePage(utf8, 1252, what); }

// Without a program the spec gets an uninstaller whose program is empty, which the build step
// later fills with the builder's own. The flags go to the language sets present at the time of the
// call, so the sets must exist first. `inputs` may be null; the program is then read but not
// recorded.
void AddUninstaller(PackageSpec& spec, const fs::path& program, BuildInputs* inputs) {
    UninstallerSpec u;
    if (!program.empty()) {
        if (inputs) inputs->files.push_back(program);
        u.program = ReadFile(program);
        u.name = ToAnsi(program.filename().u8string(), "uninstaller name");
    }
    spec.uninstaller = std::move(u);
    for (auto& l : spec.languages) l.flags |= LBF_UNINSTALL_ENTRY | LBF_KEEP_UNINSTALLER;
}

// ---- manifest ----------------------------------------------------------------

namespace manifest {

// Short and long spellings share a value, the number Windows defines for that root key. The table
// serves both installed_check.root and the start of each remove_keys entry.
const NamedValue kCheckRoots[] = {
    {"HKCR", 0x80000000u}, {"HKEY_CLASSES_ROOT", 0x80000000u}, {"HKCU", 0x80000001u},
    {"HKEY_CURRENT_USER", 0x80000001u}, {"HKLM", 0x80000002u}, {"HKEY_LOCAL_MACHINE", 0x80000002u},
    {"HKU", 0x80000003u}, {"HKEY_USERS", 0x80000003u},
};
// Reads one block whose data comes from a file or from hex digits in the manifest. `first` is set
// on each normal return, to true only for a top-level block with at = "start"; a block inside a
// language set may not use that key.
RawBlock Reader::ReadRawBlock(const toml::table& t, const std::string& path, bool top, bool* first) const {
    Keys allowed = {"id", "file", "hex", "compression", "flags"};
    if (top) allowed.push_back("at");
    CheckKeys(t, path, allowed);
    RawBlock r;
    auto id = Int(t, "id", path, 0, 0xFFFF);
    if (!id) Fail(&t, path, "needs an id");
    r.id = (uint16_t)*id;
    bool hasFile = t.get("file"), hasHex = t.get("hex");
    // Equal means both were given or neither was; either way the source of the data would be
    // unclear.
    if (hasFile == hasHex) Fail(&t, path, "needs either file or hex");
    if (hasFile) {
        r.data = FileBytes(t, "file", path);
    } else {
        auto hex = Str(t, "hex", path);
        std::string digits;
        // White space is dropped first, so long data can be spread over lines and grouped: "4D 5A"
        // becomes "4D5A" and then the two bytes 0x4D and 0x5A.
        for (char c : *hex)
            if (!isspace((unsigned char)c)) digits += c;
        // Checked before the conversion, so that stoul below gets nothing but two-digit pairs.
        // Empty text passes both tests and gives a block without data.
        if (digits.size() % 2 || !std::all_of(digits.begin(), digits.end(), ::isxdigit))
            Fail(t.get("hex"), Join(path, "hex"), "must be pairs of hexadecimal digits");
        for (size_t i = 0; i < digits.size(); i += 2) r.data.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
    }
    if (const toml::node* n = t.get("compression")) r.compression = CompressionValue(n, Join(path, "compression"), true);
    if (auto f = Int(t, "flags", path, 0, 0xFFFF)) r.flags = (uint16_t)*f;
    *first = false;
    // Left out, the block goes to the end like at = "end".
    if (top && t.get("at")) {
        static const NamedValue kAt[] = {{"start", 1}, {"end", 0}};
        *first = Named(t.get("at"), Join(path, "at"), kAt, 2) == 1;
    }
    return r;
}

// A bare integer counts bytes, from 1 to 4294967295; text goes through ParseVolumeSize, whose
// error is reported again at the key's place in the manifest. The function relies on Fail not
// returning, as its last path has no return value.
uint64_t Reader::VolumeSizeValue(const toml::node* n) const {
    if (n->is_integer()) return (uint64_t)IntValue(n, "volume_size", 1, 0xFFFFFFFF);
    if (!n->is_string()) Fail(n, "volume_size", "must be a size such as \"650 MB\" or a number of bytes");
    try {
        return ParseVolumeSize(**n->as_string());
    } catch (const BuildError& e) {
        Fail(n, "volume_size", e.what());
    }
}

// Accepts the short form, a string with the program's path, and the table form with all settings.
// It rewrites flags in the language sets, so Read calls it after the sets are complete.
void Reader::ReadUninstaller(const toml::node& n, PackageSpec& p) const {
    const std::string path = "uninstaller";
    const toml::table* t = n.as_table();
    if (!t && !n.is_string()) Fail(&n, path, "must be the program's path in quotes, or a table");
    // Null when a table names no program. The spec then keeps an empty program, and `key` is the
    // name under which errors about the program are reported in either form.
    const toml::node* program = t ? t->get("program") : &n;
    std::string key = t ? "uninstaller.program" : path;
    UninstallerSpec u;
    if (t) CheckKeys(*t, path, {"program", "name", "entry", "all_users", "keep", "log", "options", "remove_keys"});
    // Without a program the builder takes its own (see DefaultUninstallerPath).
    if (program) {
        if (!program->is_string()) Fail(program, key, "needs a file name in quotes");
        fs::path file = base_ / fs::u8path(**program->as_string());
        try {
            u.program = Input(file);
        } catch (const BuildError& e) {
            Fail(program, key, e.what());
        }
        // The size is tested first, so a file of zero or one byte is refused without reading past
        // its end.
        if (u.program.size() < 2 || u.program[0] != 'M' || u.program[1] != 'Z')
            Fail(program, key, "'" + file.u8string() + "' is not a Windows program (no MZ header)");
        // The file's own name is the default; a name key in the table replaces it further down.
        u.name = ToAnsiAt(program, key, file.filename().u8string());
    }
    // An upgrade installed over an earlier version extends the log of the
    // uninstaller it finds (its program replaced by this package's), so that
    // nothing the earlier version installed is forgotten.
    bool entry = true, allUsers = false, keep = true;
    // The short form skips all of this and keeps the defaults: an Uninstall entry, not for all
    // users, and the uninstaller kept.
    if (t) {
        if (auto v = Str(*t, "name", path)) {
            // Refuses an empty name and the characters Windows forbids in file names, which
            // include both slashes, so the name cannot lead into another folder.
            if (v->empty() || v->find_first_of("/\\:*?\"<>|") != std::string::npos)
                Fail(t->get("name"), "uninstaller.name", "must be a file name, without folders");
            u.name = *v;
        }
        entry = Bool(*t, "entry", path).value_or(true);
        allUsers = Bool(*t, "all_users", path).value_or(false);
        keep = Bool(*t, "keep", path).value_or(true);
        if (const toml::node* log = t->get("log")) {
            static const NamedValue kLogPlaces[] = {{"appended", 0}, {"beside", 1}};
            u.logBeside = Named(log, "uninstaller.log", kLogPlaces, std::size(kLogPlaces)) == 1;
        }
        if (const toml::array* a = Array(*t, "options", path)) {
            if (a->size() != u.options.size()) Fail(a, "uninstaller.options", "needs three numbers, e.g. [2, 0, 0]");
            for (size_t i = 0; i < a->size(); i++) u.options[i] = (uint32_t)IntValue(a->get(i), "uninstaller.options", 0, 0xFFFFFFFF);
        }
        if (const toml::array* a = Array(*t, "remove_keys", path))
            for (const auto& k : *a) {
                // A value that is no string turns into empty text, which has no backslash and so
                // ends in the same message as a key without a known root.
                std::string text = k.is_string() ? ToAnsiAt(&k, "uninstaller.remove_keys", **k.as_string()) : "";
                size_t cut = text.find('\\');
                RegistryKeySpec r;
                bool rootKnown = false;
                // The whole part before the first backslash must equal a root name, in capitals as
                // listed. For "HKCU\Software\Product" the cut is 4, "HKCU" matches and
                // "Software\Product" is left as the key.
                for (const auto& root : kCheckRoots)
                    if (cut != std::string::npos && text.compare(0, cut, root.name) == 0) {
                        r.root = root.value;
                        rootKnown = true;
                    }
                // The root test comes first: without a backslash `cut` is npos, no root was
                // matched, and cut + 1 is not used. The second test refuses a bare root such as
                // "HKCU\", where cut + 1 is 5 and so is the length.
                if (!rootKnown || cut + 1 >= text.size())
                    Fail(&k, "uninstaller.remove_keys", "each key is a text such as \"HKCU\\\\Software\\\\Product\" (HKCR, HKCU, HKLM or HKU first)");
                r.key = text.substr(cut + 1);
                u.keys.push_back(r);
            }
    }
    // The three bits are cleared before they are set again, so this table overrides what the
    // options or extra flags of a set said about them. The other bits of each set stay as they
    // are.
    for (auto& l : p.languages)
        l.flags = (uint16_t)((l.flags & ~(LBF_UNINSTALL_ENTRY | LBF_MACHINE_UNINSTALL_ENTRY | LBF_KEEP_UNINSTALLER)) |
                             (entry ? LBF_UNINSTALL_ENTRY : 0u) | (allUsers ? LBF_MACHINE_UNINSTALL_ENTRY : 0u) |
                             (keep ? LBF_KEEP_UNINSTALLER : 0u));
    p.uninstaller = std::move(u);
}

// Version, publisher and url are top-level keys and are taken even when there is no
// uninstall_entry table; in that case the remaining fields keep the defaults of the spec.
void Reader::ReadUninstallEntry(const toml::table& root, PackageSpec& p) const {
    UninstallEntrySpec& e = p.uninstallEntry;
    if (auto v = Str(root, "version", "")) e.version = *v;
    if (auto v = Str(root, "publisher", "")) e.publisher = *v;
    if (auto v = Str(root, "url", "")) e.url = *v;
    const std::string path = "uninstall_entry";
    const toml::table* t = Table(root, "uninstall_entry", "");
    if (!t) return;
    CheckKeys(*t, path, {"icon", "help_link", "no_modify", "no_repair"});
    if (auto v = Str(*t, "icon", path)) {
        // A path without a variable or drive names an installed file.
        std::string icon = *v;
        // Slashes are turned first, so the tests below need to look for backslashes only.
        std::replace(icon.begin(), icon.end(), '/', '\\');
        // "icons/app.ico" becomes "#InstallDir#\icons\app.ico", while "C:/app.ico" only has its
        // slash turned. Empty text is tested first, which keeps icon[0] valid, and stays empty.
        bool full = icon.empty() || icon[0] == '#' || icon[0] == '\\' || icon.find(':') != std::string::npos;
        e.icon = full ? icon : "#InstallDir#\\" + icon;
    }
    if (auto v = Str(*t, "help_link", path)) e.helpLink = *v;
    // Once the table exists, leaving out either of these two keys sets it to true.
    e.noModify = Bool(*t, "no_modify", path).value_or(true);
    e.noRepair = Bool(*t, "no_repair", path).value_or(true);
}

// The address the runtime appends "<offset>.bin" to. Over plain http
// anybody on the way can change what arrives: the runtime then refuses it
// by its SHA-256, and the installation fails.
std::string Reader::DownloadBase(const toml::node* n, const std::string& base) const {
    // Checks the address and returns it unchanged. `n` must be the node the text came from, since
    // its line number goes into the warnings.
    const char* const kKey = "download_base";
    auto starts = [&](const char* scheme) {
        size_t k = strlen(scheme);
        if (base.size() < k) return false;
        for (size_t i = 0; i < k; i++)
            if (tolower((unsigned char)base[i]) != scheme[i]) return false;
        return true;
    };
    if (!starts("https://") && !starts("http://") && !starts("file://"))
        Fail(n, kKey, "must start with https://, http:// or file://");
    if (base.size() > 400) Fail(n, kKey, "is longer than 400 characters");
    std::string where = name_ + ":" + std::to_string(n->source().begin.line) + ": " + kKey;
    // This does not match https, because its fifth character is an "s" where the plain scheme has
    // a colon.
    if (starts("http://"))
        inputs_.warnings.push_back(where + ": plain http: anybody on the way can change the data files, which the "
                                           "setup then refuses, or watch what is fetched; use https://");
    // The scheme test above has ruled out empty text, so back() has a character to return. Without
    // the slash, a base ending in "data" and a file "4096.bin" would give "data4096.bin".
    if (base.back() != '/') inputs_.warnings.push_back(where + ": does not end with '/', and the data file names are "
                                                               "appended to it as they are");
    return base;
}

// Builds the whole spec in an order the steps depend on: code pages, package settings, language
// sets, then what changes or refers to those sets, and the look at the end. The current code page
// is a member, so it has to be switched before each group of texts is read.
PackageSpec Reader::Read(const toml::table& root) {
    CheckKeys(root, "", {"product", "source", "exclude", "install_dir", "screens", "compression", "silent",
                         "silent_restart_prompt", "remove_previous", "remove_other_languages", "file_times", "follow_links",
                         "required_file", "download_base", "extension_dll", "extension_data", "wizard", "background",
                         "installed_check", "options", "previous_folder", "messages", "extra_flags", "language",
                         "file", "run", "raw_block", "preview", "uninstaller", "look",
                         "shortcut", "registry", "ini", "file_edit", "version", "publisher", "url",
                         "uninstall_entry", "volume_size"});
    PackageSpec p;
    // Every set's texts are stored in its code page, the top level's too:
    // they are read once more for each set.
    std::vector<const toml::table*> sets = Tables(root, "language", "");
    if (sets.size() > MAX_LANGUAGE_SETS) Fail(root.get("language"), "language", "at most 16 language sets");
    // The null entry stands for a manifest without language tables. It yields one set made from
    // the top-level settings alone, so the spec has at least one language.
    if (sets.empty()) sets.push_back(nullptr);
    std::vector<SetTexts> texts;
    // Read for all sets ahead of the main loop, since a set's code page must be known before any
    // of its other texts is converted.
    for (size_t i = 0; i < sets.size(); i++)
        texts.push_back(sets[i] ? ReadTexts(*sets[i], "language[" + std::to_string(i) + "]") : SetTexts{});
    // This first pass over the top level serves the package-wide extra flags and the check for a
    // product name; the settings themselves are read again for each set.
    codePage_ = texts[0].codePage;
    SetSettings top;
    ReadSettings(root, "", top, true);
    codePage_ = 1252;  // the package's own texts
    p.flags |= top.extraSetup;
    p.flags2 |= top.extraSetup2;
    // Needed at the top level even if each set names its own product: the sets start from this
    // value, and it is dereferenced later without another test.
    if (!top.product) Fail(nullptr, "", "the manifest needs a product name: product = \"...\"");

    if (const toml::node* n = root.get("compression")) p.compression = CompressionValue(n, "compression", false);
    if (const toml::node* n = root.get("volume_size")) p.volumeSize = VolumeSizeValue(n);
    struct Flag {
        const char* key;
        uint32_t bit;
    };
    // A missing key leaves its bit alone, while an explicit false clears it, even if the extra
    // flags merged in above had set it.
    for (Flag f : {Flag{"silent", SIF_SILENT}, Flag{"silent_restart_prompt", SIF_SILENT_RESTART_PROMPT},
                   Flag{"remove_previous", SIF_REMOVE_PREVIOUS}, Flag{"remove_other_languages", SIF_REMOVE_OTHER_LANGUAGES}})
        if (auto v = Bool(root, f.key, "")) p.flags = *v ? p.flags | f.bit : p.flags & ~f.bit;
    bool fileTimes = Bool(root, "file_times", "").value_or(false);
    followLinks_ = Bool(root, "follow_links", "").value_or(true);
    if (auto v = PathStr(root, "required_file", "")) p.requiredFile = *v;
    if (auto v = Str(root, "download_base", "")) p.downloadLocation = DownloadBase(root.get("download_base"), *v);
    if (const toml::node* n = root.get("extension_dll")) {
        p.extensionDll = FileBytes(root, "extension_dll", "");
        try {
            // The check sees only the bytes, so its error is reported again with the file name and
            // the key's position.
            CheckExtensionDll(*p.extensionDll);
        } catch (const BuildError& e) {
            Fail(n, "extension_dll", "'" + **n->as_string() + "' cannot be the extension DLL: " + e.what());
        }
    }
    if (root.get("extension_data")) p.extensionData = FileBytes(root, "extension_data", "");
    if (const toml::table* w = Table(root, "wizard", "")) ReadWizard(*w, p);
    if (const toml::table* b = Table(root, "background", "")) ReadBackground(*b, p);
    if (const toml::table* c = Table(root, "installed_check", "")) {
        CheckKeys(*c, "installed_check", {"root", "key"});
        const toml::node* r = c->get("root");
        auto key = Str(*c, "key", "installed_check");
        if (!r || !key || key->empty()) Fail(c, "installed_check", "needs both root and key");
        p.checkRoot = Named(r, "installed_check.root", kCheckRoots, std::size(kCheckRoots));
        p.checkKey = *key;
    }

    // Language sets: each starts from the top-level settings.
    std::map<uint16_t, std::string> claimed;  // language id -> the set that names it
    // A built-in set's own ids go to it unless a set names them itself.
    std::set<uint16_t> named;
    // This pass runs before the sets are built, so that an earlier built-in set leaves an id to a
    // later set that lists it. Values that are not integers are skipped here and refused when that
    // set is read.
    for (const toml::table* t : sets)
        if (const toml::array* a = t ? t->get_as<toml::array>("languages") : nullptr)
            for (const auto& n : *a)
                if (n.is_integer()) named.insert((uint16_t)**n.as_integer());
    for (size_t i = 0; i < sets.size(); i++) {
        std::string path = "language[" + std::to_string(i) + "]";
        const Translation* translation = texts[i].translation;
        // Must precede ReadSettings: the top-level texts are converted anew for this set, now with
        // its own code page.
        codePage_ = texts[i].codePage;
        SetSettings s;
        ReadSettings(root, "", s, true);
        LanguageSpec l;
        l.name = "English";
        if (texts[i].stated) l.codePage = (uint16_t)texts[i].codePage;
        std::vector<const toml::table*> raws;
        if (const toml::table* t = sets[i]) {
            CheckKeys(*t, path, {"name", "languages", "texts", "code_page", "product", "source", "exclude", "install_dir",
                                 "screens", "options", "previous_folder", "messages", "extra_flags", "raw_block",
                                 "registry", "ini", "file_edit"});
            auto name = Str(*t, "name", path);
            // A built-in set brings its language's own name.
            if (!name && translation) name = ToAnsiAt(t, Join(path, "name"), translation->name);
            if (!name || name->empty()) Fail(t, path, "needs a name, e.g. name = \"English\"");
            l.name = *name;
            if (name->find('#') != std::string::npos) Fail(t->get("name"), Join(path, "name"), "must not contain '#'");
            if (const toml::array* a = Array(*t, "languages", path))
                for (const auto& n : *a) {
                    uint16_t id = (uint16_t)IntValue(&n, Join(path, "languages"), 1, 0xFFFF);
                    // The runtime starts in the first set that names a system's language.
                    std::string where = path + " (line " + std::to_string(n.source().begin.line) + ")";
                    // try_emplace keeps the first claimant, whose place then appears in the
                    // message. An id listed twice within one set is refused as well.
                    auto [it, added] = claimed.try_emplace(id, where);
                    char hex[8];
                    // Written the way language ids are usually given: 1033 comes out as "0x0409",
                    // which with its end mark takes seven of the eight characters.
                    snprintf(hex, sizeof hex, "0x%04X", (unsigned)id);
                    if (!added)
                        Fail(&n, Join(path, "languages"),
                             std::string(hex) + " is claimed by " + it->second + " already; a language id belongs to one set");
                    l.languages.push_back(id);
                }
            // The built-in ids apply only if the set has no languages key of its own, so even an
            // empty list there switches them off. The built-in list ends with a zero.
            if (!t->get("languages") && translation)
                for (const uint16_t* id = translation->languages; *id; id++) {
                    if (named.count(*id)) continue;
                    auto [it, added] = claimed.try_emplace(*id, path + " (line " + std::to_string(t->source().begin.line) + ")");
                    char hex[8];
                    snprintf(hex, sizeof hex, "0x%04X", (unsigned)*id);
                    if (!added)
                        Fail(t, Join(path, "texts"),
                             std::string(hex) + " (of the built-in texts) is claimed by " + it->second +
                                 " already; give this set its own languages = [...]");
                    l.languages.push_back(*id);
                }
            // Read apart from the inherited settings, so that a key the set leaves out can be told
            // from one it gives. Single values replace the inherited ones, options and messages
            // are merged by key, and extra flags are added: a set can add such a bit but not take
            // an inherited one away.
            SetSettings own;
            ReadSettings(*t, path, own, false);
            // The set's own values replace the top level's, key by key.
            if (own.product) s.product = own.product;
            if (own.installDir) s.installDir = own.installDir;
            if (own.source) s.source = own.source;
            if (own.exclude) s.exclude = own.exclude, s.excludeAt = own.excludeAt;
            if (own.screens) s.screens = own.screens;
            if (own.registryRoot) s.registryRoot = own.registryRoot;
            if (own.storeFolder) s.storeFolder = own.storeFolder;
            for (auto& [k, v] : own.options) s.options[k] = v;
            for (auto& [k, v] : own.previousFolder) s.previousFolder[k] = v;
            for (auto& [k, v] : own.messages) s.messages[k] = v;
            s.extraFlags |= own.extraFlags;
            s.extraFlags2 |= own.extraFlags2;
            s.entries.Take(own.entries);
            raws = Tables(*t, "raw_block", path);
        }
        // The defaults are made from the effective product name, after the set's own name has
        // replaced the top level's.
        LanguageSpec d = DefaultLanguage(*s.product);
        l.product = d.product;
        l.installDir = s.installDir.value_or(d.installDir);
        l.screens = s.screens.value_or(d.screens);
        l.messages = translation ? DefaultMessages(*s.product, translation) : d.messages;
        l.uninstallTexts = translation ? DefaultUninstallTexts(*s.product, translation) : d.uninstallTexts;
        // Applied on top of the complete default messages, so a manifest needs to give only the
        // texts it wants to change.
        for (auto& [k, v] : s.messages) SetMessage(l, k.first, k.second, WithProduct(v, k.first, k.second, l.product));
        // An option that is not given keeps its default bit. One that is given sets or clears its
        // bit, in flags2 when the table marks it as belonging there.
        for (const auto& f : kOptions) {
            auto it = s.options.find(f.name);
            if (it == s.options.end()) continue;
            if (f.second) l.flags2 = it->second ? l.flags2 | f.bit : l.flags2 & ~f.bit;
            else l.flags = (uint16_t)(it->second ? l.flags | f.bit : l.flags & ~f.bit);
        }
        // Added after the options, so a bit in the extra flags stays set even if the option of the
        // same bit is false.
        l.flags |= (uint16_t)s.extraFlags;
        l.flags2 |= s.extraFlags2;
        PreviousFolder& pf = l.previousFolder;
        pf.registryRoot = (uint32_t)s.registryRoot.value_or(ROOT_LOCAL_MACHINE);
        // Indexing the map gives empty text for a key that was not set, so from here on empty
        // means not given.
        pf.registryKey = s.previousFolder["registry_key"];
        pf.registryValue = s.previousFolder["registry_value"];
        pf.iniFile = s.previousFolder["ini_file"];
        pf.iniSection = s.previousFolder["ini_section"];
        pf.iniKey = s.previousFolder["ini_key"];
        std::string fp = path + ".previous_folder";
        if (pf.registryKey.empty() && !pf.registryValue.empty()) Fail(nullptr, fp, "registry_value needs a registry_key");
        // Counts how many of the three are filled in. None or all three is accepted; a file and a
        // key without a section count 2 and are refused.
        int ini = !pf.iniFile.empty() + !pf.iniSection.empty() + !pf.iniKey.empty();
        if (ini != 0 && ini != 3) Fail(nullptr, fp, "ini_file, ini_section and ini_key go together");
        // Each flag needs its place to be given, so storing may go to the registry, to the ini
        // file, to both or to neither.
        if (s.storeFolder.value_or(false)) {
            if (!pf.registryKey.empty()) l.flags |= LBF_STORE_DIR_REGISTRY;
            if (ini == 3) l.flags |= LBF_STORE_DIR_INI;
        }
        // One element is added for each set, empty when it has no source, so the index here
        // matches the set's index in p.languages. The same holds for setEntries_ below.
        setSources_.push_back(s.source ? std::optional<std::string>(FolderKey(*s.source, s.exclude.value_or(Strings{})))
                                       : std::nullopt);
        setEntries_.push_back(s.entries);
        if (s.source) {
            // Points an error at the line that supplied the folder: the set's own source key if it
            // has one, otherwise the top level's.
            const toml::node* at = sets[i] && sets[i]->get("source") ? sets[i]->get("source") : root.get("source");
            l.files = Folder(*s.source, at, sets[i] && sets[i]->get("source") ? path + ".source" : "source", fileTimes,
                             s.exclude.value_or(Strings{}), s.excludeAt);
        }
        size_t r = 0;
        // The numbering in error paths starts at 0 in each set. `first` is needed for the call but
        // ignored, as these blocks have no choice of place.
        for (const toml::table* t : raws) {
            bool first;
            l.rawBlocks.push_back(ReadRawBlock(*t, path + ".raw_block[" + std::to_string(r++) + "]", false, &first));
        }
        p.languages.push_back(std::move(l));
    }
    codePage_ = 1252;  // file names, shortcuts, programs, the uninstaller
    // Runs after the loop because overrides, shortcuts, entry lists and programs are applied to
    // the finished spec with all its sets.
    ApplyFileOverrides(root, p);
    ReadShortcuts(root, p);
    ApplyEntryLists(p);
    ReadRuns(root, p);
    if (const toml::node* u = root.get("uninstaller")) ReadUninstaller(*u, p);
    ReadUninstallEntry(root, p);

    size_t r = 0;
    // The blocks are split into two lists by their place, and each list keeps the order of the
    // manifest.
    for (const toml::table* t : Tables(root, "raw_block", "")) {
        bool first;
        RawBlock b = ReadRawBlock(*t, "raw_block[" + std::to_string(r++) + "]", true, &first);
        (first ? p.rawBlocksFirst : p.rawBlocks).push_back(std::move(b));
    }
    if (const toml::table* v = Table(root, "preview", "")) {
        CheckKeys(*v, "preview", {"screen", "language"});
        PreviewSpec pv;
        if (const toml::node* n = v->get("screen")) pv.screen = (uint16_t)ScreenType(n, "preview.screen");
        // The upper bound is the last set's index: with three sets 0 to 2 are accepted. It cannot
        // fall below 0, since there is at least one set.
        if (auto n = Int(*v, "language", "preview", 0, (int64_t)p.languages.size() - 1)) pv.language = (uint16_t)*n;
        p.preview = pv;
    }
    // Last: the default look is laid out from the finished texts and sizes.
    ReadLook(Table(root, "look", ""), p);
    return p;
}

}  // namespace manifest

// Converts the text to UTF-8 before parsing, as TOML requires. `name` appears in messages, and
// relative paths in the manifest start from `baseDir`.
PackageSpec ParseManifest(const std::string& raw, const std::string& name, const fs::path& baseDir, BuildInputs* inputs) {
    std::string text = TextAsUtf8(raw, name);
    toml::table root;
    try {
        root = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        // Gives syntax errors the same "name:line:" beginning as the other messages; the converted
        // text goes along so that SyntaxError can look at the source.
        throw BuildError(name + ":" + std::to_string(e.source().begin.line) + ": " + manifest::SyntaxError(e, text));
    }
    // The reader holds on to a BuildInputs to record into, so a caller that passes null gets this
    // temporary one, and its warnings are dropped with it.
    BuildInputs unrecorded;
    return manifest::Reader(name, baseDir, inputs ? *inputs : unrecorded).Read(root);
}

// The manifest is recorded as an input before it is read, which lets the output check protect it
// too. Its own folder becomes the base for relative paths; for a bare file name that is empty,
// meaning the current folder.
PackageSpec LoadManifest(const fs::path& manifest, BuildInputs* inputs) {
    if (inputs) inputs->files.push_back(manifest);
    Bytes raw = ReadFile(manifest);
    return ParseManifest(std::string(raw.begin(), raw.end()), manifest.u8string(), manifest.parent_path(), inputs);
}

}  // namespace setupkit
