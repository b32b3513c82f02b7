// The [[shortcut]] tables: links to an installed file in the Start menu,
// its Programs folder, the Startup folder, the Quick Launch bar or on the
// desktop. A file entry holds one set of settings for all its program-group
// shortcuts (any number of folders) and one for its desktop shortcut.
#include "builder/manifest_reader.h"

#include <cctype>
#include <cstring>

namespace setupkit {
namespace manifest {

namespace {

// What the shortcuts of one entry and kind share.
struct ShortcutSettings {
    // The name is kept with its link extension already added, so "Hello" in one table and
    // "Hello.lnk" in another count as the same name.
    std::string name, arguments, icon;
    uint16_t iconIndex = 0;
    uint32_t show = 0;
    bool allUsers = false;
};

// The key of the first setting in which b differs from a, or null.
const char* Difference(const ShortcutSettings& a, const ShortcutSettings& b) {
    // The returned text is the key as written in the manifest, because ReadShortcuts uses it both
    // to look up the node and to build the error. A setting added to ShortcutSettings must be
    // compared here too, or a later table's differing value is dropped without an error: the first
    // table's settings are the ones written.
    if (a.name != b.name) return "name";
    if (a.arguments != b.arguments) return "arguments";
    if (a.icon != b.icon) return "icon";
    if (a.iconIndex != b.iconIndex) return "icon_index";
    if (a.show != b.show) return "show";
    if (a.allUsers != b.allUsers) return "all_users";
    return nullptr;
}

// Gathers the tables that share one target and kind. The settings and `first` come from the
// earliest of them; `folders` grows with each later one, in manifest order, and stays empty for a
// desktop shortcut.
struct ShortcutGroup {
    ShortcutSettings settings;
    std::vector<std::string> folders;
    std::string first;  // "shortcut[0] (line 4)"
};

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, and a plain char may be negative
    // from 128 up, hence the cast.
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// Why Windows cannot hold a file or folder of this name; "" when it can.
std::string NameProblem(const std::string& name) {
    if (name.empty()) return "is empty";
    for (char c : name) {
        // Without the cast, letters from 128 up could be negative and pass for control characters.
        if ((unsigned char)c < 32) return "holds a control character";
        if (std::string("\\/:*?\"<>|").find(c) != std::string::npos)
            return std::string("holds '") + c + "', which a file name cannot hold";
    }
    if (name.back() == '.' || name.back() == ' ') return "ends in a dot or a blank, which Windows drops";
    // Windows reserves a device name with an extension as well, so only the part before the first
    // dot counts: "Aux .log" gives "aux ", and the loop below trims it to "aux". A name that
    // starts with a dot gives an empty text here.
    std::string device = Lower(name.substr(0, name.find('.')));
    while (!device.empty() && device.back() == ' ') device.pop_back();
    static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
    // The numbered devices are com1 to com9 and lpt1 to lpt9; "com0" and "com10" pass.
    bool reserved = std::find(std::begin(kDevices), std::end(kDevices), device) != std::end(kDevices) ||
                    (device.size() == 4 && (device.compare(0, 3, "com") == 0 || device.compare(0, 3, "lpt") == 0) &&
                     device[3] >= '1' && device[3] <= '9');
    if (reserved) return "is the name of a device";
    return "";
}

// Why a relative path of folders and names cannot be made; "" when it can.
std::string PathProblem(const std::string& path) {
    // Windows' classic limit of 260 characters includes the closing null. Only the relative path
    // is measured, not the folder it will be put in.
    if (path.size() >= 260) return "is longer than 259 characters";
    // For "a\b" the first round checks "a" and moves to 2, the second checks "b" and ends at the
    // size. A leading, doubled or closing backslash makes an empty part and is refused. So are
    // ".." (it ends in a dot) and "C:" (it holds a colon), which keeps the path relative and below
    // its base.
    for (size_t at = 0;;) {
        size_t end = std::min(path.find('\\', at), path.size());
        std::string why = NameProblem(path.substr(at, end - at));
        if (!why.empty()) return "'" + path + "': a part " + why;
        if (end == path.size()) return "";
        at = end + 1;
    }
}

// The folder-list element of a folder text, checked: a keyword of the
// runtime's, or folders below the Programs folder.
std::string FolderProblem(const std::string& folder) {
    // The result is only the reason for a refusal; the caller keeps the folder text as it was
    // written. An empty text is valid and means the Programs folder itself.
    if (folder.find(';') != std::string::npos) return "cannot hold ';', which separates the folders of a list";
    if (folder.empty()) return "";
    std::string lower = Lower(folder), sub = folder;
    // The match is on the start of the text in lower case, so "#STARTUP#" is taken and
    // "#Startup#\Tools" gets the message about sub-folders instead of the one about unknown
    // keywords.
    for (const char* k : {"#startup#", "#quicklaunch#"})
        if (lower.compare(0, std::strlen(k), k) == 0) {
            if (lower.size() == std::strlen(k)) return "";
            return "'" + folder + "': " + std::string(k == std::string("#startup#") ? "#Startup#" : "#QuickLaunch#") +
                   " takes no sub-folder";
        }
    for (const char* k : {"#start menu#", "#desktop#"})
        if (lower.compare(0, std::strlen(k), k) == 0) {
            sub = folder.substr(std::strlen(k));
            if (sub.empty()) return "";
            // "#Desktop#\Tools" leaves "\Tools", and PathProblem would refuse the empty part
            // before the backslash. Only one is removed, so "#Desktop#\" with nothing after it is
            // still refused.
            if (sub[0] == '\\') sub.erase(0, 1);
            return PathProblem(sub);
        }
    if (folder[0] == '#')
        return "'" + folder + "' starts with an unknown keyword: folders start with #Start Menu#, #Startup#, "
                              "#QuickLaunch# or #Desktop#, or name folders below the Programs folder";
    return PathProblem(sub);
}

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

}  // namespace

// Works in two passes: the tables are checked and gathered into groups, then each group is written
// into the matching files. The file lists of p.languages must be filled before the call, since
// targets are looked up in them. The code after a Fail relies on it not returning: *target, for
// one, is read right after its check.
void Reader::ReadShortcuts(const toml::table& root, PackageSpec& p) const {
    // Per target path and kind (false: program group, true: desktop).
    std::map<std::pair<std::string, bool>, ShortcutGroup> groups;
    size_t i = 0;
    for (const toml::table* t : Tables(root, "shortcut", "")) {
        std::string path = "shortcut[" + std::to_string(i++) + "]";
        CheckKeys(*t, path, {"target", "name", "folder", "desktop", "arguments", "icon", "icon_index", "show", "all_users"});
        auto target = Str(*t, "target", path);
        if (!target || target->empty()) Fail(t, path, "needs a target: the path of an installed file, e.g. target = \"bin/hello.exe\"");
        std::string want = Slashes(*target);
        // A closing backslash marks a folder as the target; back() needs the check for an empty
        // target above.
        bool folderTarget = want.back() == '\\';
        // One language that has the file is enough; the second pass skips the sets without it. The
        // comparison is exact, so upper and lower case must agree with the file's path.
        bool known = std::any_of(p.languages.begin(), p.languages.end(), [&](const LanguageSpec& l) {
            return std::any_of(l.files.begin(), l.files.end(),
                               [&](const FileSpec& f) { return f.folder == folderTarget && f.path == want; });
        });
        if (!known)
            Fail(t->get("target"), Join(path, "target"),
                 "'" + *target + "' is not installed: name a file of the source folder or one a [[file]] table adds");

        ShortcutSettings s;
        auto name = Str(*t, "name", path);
        if (!name) Fail(t, path, "needs a name, e.g. name = \"Hello\"");
        std::string why = NameProblem(*name);
        if (name->size() >= 256) why = "is longer than 255 characters";
        if (!why.empty()) Fail(t->get("name"), Join(path, "name"), "'" + *name + "' " + why);
        // Windows takes a file for a link by its extension only.
        std::string extension = Lower(name->substr(name->size() - std::min<size_t>(4, name->size())));
        // "Hello 1.0" becomes "Hello 1.0.lnk", while "Hello.LNK" stays as it is. Names shorter
        // than four characters are compared whole.
        s.name = *name + (extension == ".lnk" || extension == ".pif" ? "" : ".lnk");
        s.arguments = PathStr(*t, "arguments", path).value_or("");
        if (auto icon = Str(*t, "icon", path)) {
            // An icon key with an empty text is refused by PathProblem; leaving the key out leaves
            // the setting empty.
            s.icon = Slashes(*icon);
            why = PathProblem(s.icon);
            if (!why.empty()) Fail(t->get("icon"), Join(path, "icon"), "the icon file below the install folder " + why);
        }
        s.iconIndex = (uint16_t)Int(*t, "icon_index", path, 0, 0xFFFF).value_or(0);
        if (const toml::node* n = t->get("show")) s.show = Named(n, Join(path, "show"), ShowModes());
        s.allUsers = Bool(*t, "all_users", path).value_or(false);

        bool desktop = Bool(*t, "desktop", path).value_or(false);
        std::vector<std::string> folders;
        if (desktop) {
            if (t->get("folder")) Fail(t->get("folder"), Join(path, "folder"), "the desktop shortcut has no folder (leave out desktop = true to list folders)");
            // The second pass writes no icon index for a desktop shortcut, so a nonzero one would
            // be lost. An explicit 0 passes.
            if (s.iconIndex)
                Fail(t->get("icon_index"), Join(path, "icon_index"),
                     "the desktop shortcut always shows the first icon of its icon file; icon_index is for the other shortcuts");
        } else if (const toml::node* n = t->get("folder")) {
            std::vector<const toml::node*> items;
            if (const toml::array* a = n->as_array()) {
                // An empty array would otherwise end up as the same empty list text as the
                // Programs folder.
                if (a->empty()) Fail(n, Join(path, "folder"), "needs at least one folder");
                for (const auto& item : *a) items.push_back(&item);
            } else {
                items.push_back(n);
            }
            for (const toml::node* item : items) {
                // as_string gives null for a node of another type, so this check must come before
                // the dereference.
                if (!item->is_string()) Fail(item, Join(path, "folder"), "must be a folder text in quotes, or a list of them");
                std::string folder = Slashes(ToAnsiAt(item, Join(path, "folder"), **item->as_string()));
                why = FolderProblem(folder);
                if (!why.empty()) Fail(item, Join(path, "folder"), why);
                folders.push_back(folder);
            }
        } else {
            folders.push_back("");  // the Programs folder itself
        }

        std::string where = path + (t->source().begin.line ? " (line " + std::to_string(t->source().begin.line) + ")" : "");
        // try_emplace leaves an existing group untouched, and `added` tells the first table for
        // this target and kind from the later ones.
        auto [it, added] = groups.try_emplace({want, desktop});
        ShortcutGroup& g = it->second;
        if (added) {
            g.settings = s;
            g.first = where;
        } else if (desktop) {
            Fail(t, path, "'" + *target + "' already has its desktop shortcut in " + g.first +
                              "; more shortcuts on the desktop go into a folder list: folder = \"#Desktop#\"");
        } else if (const char* key = Difference(g.settings, s)) {
            // The differing key may stand only in the earlier table, as when that one gives an
            // icon and this one none; the error then points at the whole table.
            Fail(t->get(key) ? t->get(key) : t, Join(path, key),
                 "differs from " + g.first + ", which links to the same file '" + *target +
                     "': a file's shortcuts share name, arguments, icon, icon_index, show and all_users (one more "
                     "with its own fits on the desktop: desktop = true)");
        }
        g.folders.insert(g.folders.end(), folders.begin(), folders.end());
    }

    for (auto& set : p.languages)
        for (FileSpec& f : set.files) {
            for (bool desktop : {false, true}) {
                auto it = groups.find({f.path, desktop});
                if (it == groups.end()) continue;
                const ShortcutGroup& g = it->second;
                // Slot 0 holds the folder list, 1 to 3 the program-group settings and 4 to 6 the
                // desktop ones, so one file can carry both kinds. Growing the list keeps the texts
                // already there.
                if (f.strings.size() < 7) f.strings.resize(7);
                size_t first = desktop ? 4 : 1;  // strings 5 to 7, or 2 to 4
                f.strings[first] = g.settings.name;
                f.strings[first + 1] = g.settings.arguments;
                f.strings[first + 2] = g.settings.icon;
                if (desktop) {
                    // The desktop's show mode lies two bits above that of the program group: a
                    // value of 1 sets 4 here and 1 below.
                    f.flags2 |= g.settings.show << 2;
                    if (g.settings.allUsers) f.flags |= EF_ALL_USERS_DESKTOP;
                    continue;
                }
                std::string list;
                // The folders "A" and "" join to "A;", and the extra separator below makes it
                // "A;;". A single "" stays an empty text.
                for (size_t k = 0; k < g.folders.size(); k++) list += (k ? ";" : "") + g.folders[k];
                // An empty text after the last ";" ends the list: a last
                // empty element (the Programs folder) needs one more.
                if (g.folders.size() > 1 && g.folders.back().empty()) list += ";";
                f.strings[0] = list;
                f.iconIndex = g.settings.iconIndex;
                f.flags2 |= g.settings.show;
                if (g.settings.allUsers) f.flags |= EF_ALL_USERS_SHORTCUTS;
            }
        }
}

}  // namespace manifest
}  // namespace setupkit
