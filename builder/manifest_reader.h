// The manifest reader's shared part: the Reader class, whose tables are
// read in one file per concern (manifest*.cpp), and the helpers they share.
// Private to the builder; the public interface is builder/manifest.h.
#pragma once
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "builder/code_pages.h"
#include "builder/entry_names.h"
#include "builder/image.h"
#include "builder/manifest.h"
#include "builder/messages.h"
#include "builder/output.h"
#include "builder/translations.h"

namespace setupkit {
namespace manifest {

namespace fs = std::filesystem;


using Keys = std::vector<const char*>;
using Strings = std::vector<std::string>;

// Letters to change to get from a to b: the "did you mean" of unknown names.
size_t EditDistance(const std::string& a, const std::string& b);
// The one of `names` nearest to `value` (upper and lower case alike) when
// at most `limit` letters differ; "" otherwise.
std::string Nearest(const std::string& value, const std::vector<std::string>& names, size_t limit = 2);
// " (did you mean 'name'?)" for the nearest name, or "".
std::string DidYouMean(const std::string& value, const std::vector<std::string>& names, size_t limit = 2);

inline std::string Upper(std::string s) {
    for (char& c : s) c = (char)toupper((unsigned char)c);
    return s;
}

// A TOML syntax error in words for the manifest's author; `text` is the
// manifest that gave it.
std::string SyntaxError(const toml::parse_error& e, const std::string& text);

// Why the runtime cannot expand `text`: a name between two "#" that is no
// path variable, which it would replace by nothing. "" when there is none.
std::string PathVariableProblem(const std::string& text);
// The same for the targets of a tagged text's links ("<link=#InstallDir#\\a.txt>").
std::string LinkTargetProblem(const std::string& text);

// One kind of a set's entries ([[registry]], [[ini]], [[file_edit]]), with
// the node of each entry's file reference for its check once the file list
// is complete.
template <typename Spec>
struct EntryList {
    bool given = false;
    std::vector<Spec> items;
    std::vector<std::pair<const toml::node*, std::string>> files;  // the node and its key
};

// A set's own list of a kind replaces the top level's list of that kind.
struct EntryLists {
    EntryList<IniEntrySpec> ini;
    EntryList<RegistryEntrySpec> registry;
    EntryList<FileEditSpec> fileEdits;
    void Take(const EntryLists& own) {
        if (own.ini.given) ini = own.ini;
        if (own.registry.given) registry = own.registry;
        if (own.fileEdits.given) fileEdits = own.fileEdits;
    }
};

extern const NamedValue kFolderRoots[5];  // "HKCR" .. "HKLM_OR_HKCU": root indexes 0..4

struct OptionFlag {
    const char* name;
    bool second;       // in the second flag word
    uint32_t bit;
};
// The options a language set can switch, by their manifest names.
inline const OptionFlag kOptions[] = {
    {"change_folder", false, LBF_DIR_CHANGEABLE},
    {"append_product_name", false, LBF_APPEND_PRODUCT_NAME},
    {"full_size_space", false, LBF_SPACE_FULL_SIZE},
    {"view_button", false, LBF_VIEW_BUTTON},
    {"run_checkbox", false, LBF_RUN_CHECKBOX},
    {"title_in_caption", true, LBF2_TITLE_IN_CAPTION},
    {"install_on_finish", true, LBF2_INSTALL_ON_FINISH},
    {"end_after_install", true, LBF2_END_AFTER_INSTALL},
    {"ask_create_folder", true, LBF2_ASK_CREATE_FOLDER},
};

// Everything a language set takes from the top level unless it says otherwise.
struct SetSettings {
    std::optional<std::string> product, installDir, source;
    std::optional<std::vector<std::string>> exclude;
    const toml::node* excludeAt = nullptr;
    std::optional<std::vector<uint8_t>> screens;
    std::map<std::string, bool> options;
    std::map<std::string, std::string> previousFolder;
    std::optional<int64_t> registryRoot;
    std::optional<bool> storeFolder;
    std::map<std::pair<unsigned, unsigned>, std::string> messages;
    uint32_t extraFlags = 0, extraFlags2 = 0;
    uint32_t extraSetup = 0, extraSetup2 = 0;  // top level only
    EntryLists entries;
};

// A set's built-in texts and the code page its texts are stored in.
struct SetTexts {
    const Translation* translation = nullptr;
    unsigned codePage = 1252;
    bool stated = false;   // by texts or code_page: stored in the set for the runtime's font
};

class Reader {
public:
    Reader(std::string name, fs::path base, BuildInputs& inputs)
        : name_(std::move(name)), base_(std::move(base)), inputs_(inputs) {}

    PackageSpec Read(const toml::table& root);

private:
    std::string DownloadBase(const toml::node* n, const std::string& base) const;
    [[noreturn]] void Fail(const toml::node* n, const std::string& key, const std::string& msg) const {
        std::string where = name_;
        if (n && n->source().begin.line) where += ":" + std::to_string(n->source().begin.line);
        throw BuildError(where + ": " + (key.empty() ? "" : key + ": ") + msg);
    }

    std::string Join(const std::string& path, const std::string& key) const { return path.empty() ? key : path + "." + key; }

    void CheckKeys(const toml::table& t, const std::string& path, const Keys& allowed) const {
        for (auto&& [k, v] : t) {
            std::string key(k.str());
            bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; });
            if (known) continue;
            Fail(&v, "", "unknown key '" + Join(path, key) + "'" + DidYouMean(key, {allowed.begin(), allowed.end()}));
        }
    }

    std::optional<std::string> Str(const toml::table& t, const char* key, const std::string& path) const {
        const toml::node* n = t.get(key);
        if (!n) return std::nullopt;
        if (!n->is_string()) Fail(n, Join(path, key), "must be a text in quotes");
        return ToAnsiAt(n, Join(path, key), **n->as_string());
    }
    // A text with path variables, each of which must be known; with `parent`
    // the marker "#parent#" may stand alone (install_dir).
    std::optional<std::string> PathStr(const toml::table& t, const char* key, const std::string& path,
                                       bool parent = false) const {
        auto v = Str(t, key, path);
        if (v && !(parent && Upper(*v) == "#PARENT#")) CheckPathText(t.get(key), Join(path, key), *v);
        return v;
    }
    void CheckPathText(const toml::node* n, const std::string& key, const std::string& text) const {
        std::string why = PathVariableProblem(text);
        if (!why.empty()) Fail(n, key, why);
    }
    std::optional<bool> Bool(const toml::table& t, const char* key, const std::string& path) const {
        const toml::node* n = t.get(key);
        if (!n) return std::nullopt;
        if (!n->is_boolean()) Fail(n, Join(path, key), "must be true or false");
        return **n->as_boolean();
    }
    std::optional<int64_t> Int(const toml::table& t, const char* key, const std::string& path, int64_t lo,
                               int64_t hi) const {
        const toml::node* n = t.get(key);
        if (!n) return std::nullopt;
        return IntValue(n, Join(path, key), lo, hi);
    }
    int64_t IntValue(const toml::node* n, const std::string& key, int64_t lo, int64_t hi) const {
        if (!n->is_integer()) Fail(n, key, "must be a whole number");
        int64_t v = **n->as_integer();
        if (v < lo || v > hi) Fail(n, key, std::to_string(v) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    }
    const toml::table* Table(const toml::table& t, const char* key, const std::string& path) const {
        const toml::node* n = t.get(key);
        if (n && !n->is_table()) Fail(n, Join(path, key), "must be a table");
        return n ? n->as_table() : nullptr;
    }
    const toml::array* Array(const toml::table& t, const char* key, const std::string& path) const {
        const toml::node* n = t.get(key);
        if (n && !n->is_array()) Fail(n, Join(path, key), "must be a list in [ ]");
        return n ? n->as_array() : nullptr;
    }
    // An array of tables ([[key]]), each checked to be a table.
    std::vector<const toml::table*> Tables(const toml::table& t, const char* key, const std::string& path) const {
        std::vector<const toml::table*> out;
        if (const toml::array* a = Array(t, key, path))
            for (const auto& n : *a) {
                if (!n.is_table()) Fail(&n, Join(path, key), "must be written as [[" + std::string(key) + "]] tables");
                out.push_back(n.as_table());
            }
        return out;
    }

    std::string ToAnsiAt(const toml::node* n, const std::string& key, const std::string& utf8) const {
        try {
            return ToCodePage(utf8, codePage_, key);
        } catch (const BuildError& e) {
            Fail(n, "", e.what());
        }
    }

    uint32_t Named(const toml::node* n, const std::string& key, const NamedValue* table, size_t count) const {
        std::string choices;
        if (n->is_string())
            for (size_t i = 0; i < count; i++)
                if (**n->as_string() == table[i].name) return table[i].value;
        for (size_t i = 0; i < count; i++) choices += (i ? ", " : "") + std::string(table[i].name);
        Fail(n, key, "must be one of " + choices);
    }
    uint32_t Named(const toml::node* n, const std::string& key, NameTable t) const { return Named(n, key, t.items, t.count); }

    fs::path FilePath(const toml::table& t, const char* key, const std::string& path) const {
        const toml::node* n = t.get(key);
        if (!n || !n->is_string()) Fail(n ? n : &t, Join(path, key), "needs a file name in quotes");
        return base_ / fs::u8path(**n->as_string());
    }
    // Every file the manifest names is read here, so the output can be checked against it.
    Bytes Input(const fs::path& file) const {
        inputs_.files.push_back(file);
        return ReadFile(file);
    }
    Bytes FileBytes(const toml::table& t, const char* key, const std::string& path) const {
        try {
            return Input(FilePath(t, key, path));
        } catch (const BuildError& e) {
            Fail(t.get(key), Join(path, key), e.what());
        }
    }

    Compression CompressionValue(const toml::node* n, const std::string& key, bool allowNone) const {
        if (n->is_string()) {
            const std::string& s = **n->as_string();
            if (s == "zlib") return Compression::Zlib;
            if (s == "bzip2") return Compression::Bzip2;
            if (s == "none" && allowNone) return Compression::None;
            if (s == "store" && !allowNone) return Compression::Store;
        }
        Fail(n, key, allowNone ? "must be \"none\", \"zlib\" or \"bzip2\"" : "must be \"zlib\", \"bzip2\" or \"store\"");
    }

    uint32_t Colour(const toml::node* n, const std::string& key, bool allowSystem) const {
        if (n->is_string()) {
            const std::string& s = **n->as_string();
            if (allowSystem && s == "system") return 0xFFFFFFFFu;
            if (s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), ::isxdigit)) {
                uint32_t rgb = (uint32_t)std::stoul(s.substr(1), nullptr, 16);
                // COLORREF is 0x00BBGGRR.
                return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
            }
        }
        Fail(n, key, std::string("must be a colour \"#RRGGBB\"") + (allowSystem ? " or \"system\"" : ""));
    }

    std::vector<uint8_t> Screens(const toml::array& a, const std::string& key) const {
        std::vector<uint8_t> out;
        for (const auto& n : a) out.push_back((uint8_t)ScreenType(&n, key));
        if (out.size() > SCREEN_SEQUENCE_SIZE - 1) Fail(&a, key, "at most 15 screens");
        return out;
    }

    // The type of a screen named by `n`; an error naming the value and the
    // nearest name otherwise.
    int ScreenType(const toml::node* n, const std::string& key) const {
        int type = n->is_string() ? ScreenByName(**n->as_string()) : -1;
        if (type >= 0) return type;
        Fail(n, key, n->is_string() ? UnknownScreen(**n->as_string()) : "a screen is a name in quotes, such as \"welcome\"");
    }

    void ReadSettings(const toml::table& t, const std::string& path, SetSettings& s, bool top) const;
    SetTexts ReadTexts(const toml::table& t, const std::string& path) const;
    void ReadMessages(const toml::table& t, const std::string& path, SetSettings& s) const;
    void ReadWizard(const toml::table& t, PackageSpec& p) const;
    void ReadBackground(const toml::table& t, PackageSpec& p) const;
    Image Picture(const toml::node* n, const std::string& key) const;
    void ReadLook(const toml::table* t, PackageSpec& p) const;
    void EditControls(const toml::table& from, const char* key, const std::string& path,
                      std::vector<ControlSpec>& controls) const;
    // A picture of the manifest's, by its number in the image table.
    struct PictureUse {
        const toml::node* at;
        std::string key, file;
        int32_t width, height;
    };
    void CheckPictures(const PackageSpec& p, const std::map<uint32_t, PictureUse>& pictures) const;
    // type: the screen's, -1 for the button bar; header: the screen's header.
    void CheckPanel(const toml::node* at, const std::string& path, int type, bool header,
                    const std::vector<ControlSpec>& controls, int32_t width, int32_t height) const;
    RawBlock ReadRawBlock(const toml::table& t, const std::string& path, bool top, bool* first) const;
    void ApplyFileOverrides(const toml::table& root, PackageSpec& p) const;
    void ReadShortcuts(const toml::table& root, PackageSpec& p) const;  // manifest_shortcuts.cpp
    // `register` of a [[file]] table: the entryFlags2 kind bits, or
    // kNotRegistered for false. file: the entry's path.
    static const uint32_t kNotRegistered = ~0u;
    uint32_t RegisterKind(const toml::node* n, const std::string& key, const std::string& file) const;
    // Sets or clears the registration of f; the kind must fit its contents
    // where the package holds them.
    void ApplyRegister(const toml::node* n, const std::string& key, uint32_t kind, FileSpec& f) const;
    void ReadRuns(const toml::table& root, PackageSpec& p) const;  // manifest_programs.cpp
    void ReadUninstaller(const toml::node& n, PackageSpec& p) const;
    void ReadUninstallEntry(const toml::table& root, PackageSpec& p) const;
    uint64_t VolumeSizeValue(const toml::node* n) const;  // "650 MB" or a number of bytes
    // builder/manifest_entries.cpp
    void ReadEntries(const toml::table& t, const std::string& path, EntryLists& e) const;
    IniEntrySpec ReadIniEntry(const toml::table& t, const std::string& path) const;
    RegistryEntrySpec ReadRegistryEntry(const toml::table& t, const std::string& path) const;
    FileEditSpec ReadFileEdit(const toml::table& t, const std::string& path) const;
    std::string FileReference(const toml::table& t, const std::string& path) const;
    void CheckFileReference(const std::pair<const toml::node*, std::string>& at, const std::string& text,
                            const LanguageSpec& set, size_t index) const;
    void ApplyEntryLists(PackageSpec& p) const;
    // The files of a source folder without those `exclude` leaves out, read
    // once per folder and patterns.
    const std::vector<FileSpec>& Folder(const std::string& source, const toml::node* at, const std::string& key,
                                        bool fileTimes, const std::vector<std::string>& exclude,
                                        const toml::node* excludeAt);
    static std::string FolderKey(const std::string& source, const std::vector<std::string>& exclude);
    // Modification time of a file of set `set`'s source folder.
    std::optional<uint64_t> SourceTime(size_t set, const std::string& path) const {
        if (set >= setSources_.size() || !setSources_[set]) return std::nullopt;
        auto times = times_.find(*setSources_[set]);
        if (times == times_.end()) return std::nullopt;
        auto it = times->second.find(path);
        return it == times->second.end() ? std::nullopt : std::optional<uint64_t>(it->second);
    }

    std::string name_;
    fs::path base_;
    std::map<std::string, std::vector<FileSpec>> folders_;
    std::map<std::string, std::map<std::string, uint64_t>> times_;  // per source folder, per path
    std::vector<std::optional<std::string>> setSources_;            // per language set: its FolderKey
    BuildInputs& inputs_;
    bool followLinks_ = true;
    unsigned codePage_ = 1252;                                      // of the texts being read
    std::vector<EntryLists> setEntries_;                            // per language set
};

}  // namespace manifest
}  // namespace setupkit
