// The manifest's per-set settings: options, the previous folder, messages.
#include "builder/manifest_reader.h"

#include "builder/file_patterns.h"
#include "builder/messages.h"
#include "builder/text_file.h"

#include <cstdio>

namespace setupkit {

namespace manifest {

// The names registry_root accepts; ReadSettings also takes the numbers 0 to 4 in their place.
const NamedValue kFolderRoots[] = {
    {"HKCR", ROOT_CLASSES}, {"HKCU", ROOT_CURRENT_USER}, {"HKLM", ROOT_LOCAL_MACHINE},
    {"HKU", ROOT_USERS}, {"HKLM_OR_HKCU", ROOT_MACHINE_OR_USER},
};

// Reads one level of settings into `s`, touching a field only when its key is present, so that
// absent keys can be told from given ones. `top` additionally allows the flags that belong to the
// whole setup.
void Reader::ReadSettings(const toml::table& t, const std::string& path, SetSettings& s, bool top) const {
    if (auto v = Str(t, "product", path)) {
        if (v->empty()) Fail(t.get("product"), Join(path, "product"), "must not be empty");
        s.product = v;
    }
    if (auto v = PathStr(t, "install_dir", path, true)) s.installDir = v;
    if (const toml::node* n = t.get("source")) {
        if (!n->is_string()) Fail(n, Join(path, "source"), "must be a folder name in quotes");
        // Kept as written; Reader::Folder resolves it against the manifest's base folder.
        s.source = **n->as_string();
    }
    if (const toml::array* a = Array(t, "exclude", path)) {
        // The list is created even when the array is empty, so `exclude = []` differs from a
        // missing key. Earlier patterns in `s` are replaced, not extended.
        s.exclude.emplace();
        // Points into the parsed manifest, which must stay alive as long as this is used to give
        // the line of a warning.
        s.excludeAt = a;
        for (const auto& n : *a) {
            std::string why = n.is_string() ? FilePatternProblem(**n.as_string()) : "must be a list of patterns in quotes";
            if (!why.empty()) Fail(&n, Join(path, "exclude"), why);
            // Converted to ANSI because the folder walk compares patterns with paths in that form.
            s.exclude->push_back(ToAnsiAt(&n, Join(path, "exclude"), **n.as_string()));
        }
    }
    if (const toml::array* a = Array(t, "screens", path)) s.screens = Screens(*a, Join(path, "screens"));
    if (const toml::table* o = Table(t, "options", path)) {
        std::string op = Join(path, "options");
        // The allowed keys come from the same table as the loop that reads them, so a new row in
        // kOptions is accepted and read without a change here.
        Keys allowed;
        for (const auto& f : kOptions) allowed.push_back(f.name);
        CheckKeys(*o, op, allowed);
        for (const auto& f : kOptions)
            if (auto b = Bool(*o, f.name, op)) s.options[f.name] = *b;
    }
    if (const toml::table* f = Table(t, "previous_folder", path)) {
        std::string fp = Join(path, "previous_folder");
        static const char* const kTexts[] = {"registry_key", "registry_value", "ini_file", "ini_section", "ini_key"};
        CheckKeys(*f, fp, {"registry_root", "registry_key", "registry_value", "ini_file", "ini_section", "ini_key", "store"});
        for (const char* k : kTexts)
            if (auto v = Str(*f, k, fp)) s.previousFolder[k] = *v;
        // The loop above has already stored the value; this second reading is made for PathStr's
        // checks, and its result is not needed.
        PathStr(*f, "ini_file", fp);  // the runtime expands the INI file's name
        if (const toml::node* n = f->get("registry_root"))
            s.registryRoot = n->is_integer() ? IntValue(n, Join(fp, "registry_root"), 0, 4)
                                             : Named(n, Join(fp, "registry_root"), kFolderRoots, std::size(kFolderRoots));
        if (auto b = Bool(*f, "store", fp)) s.storeFolder = b;
    }
    if (const toml::table* m = Table(t, "messages", path)) ReadMessages(*m, Join(path, "messages"), s);
    if (const toml::table* x = Table(t, "extra_flags", path)) {
        std::string xp = Join(path, "extra_flags");
        // Bits ORed into the records as they are, for flags without a name.
        Keys allowed = {"language", "language2"};
        // In a table that is not the top one, `setup` and `setup2` are refused by CheckKeys, so
        // the two reads of them below find nothing there.
        if (top) allowed.insert(allowed.end(), {"setup", "setup2"});
        CheckKeys(*x, xp, allowed);
        // This field is limited to 16 bits, while the other three take a full 32.
        if (auto v = Int(*x, "language", xp, 0, 0xFFFF)) s.extraFlags = (uint32_t)*v;
        if (auto v = Int(*x, "language2", xp, 0, 0xFFFFFFFF)) s.extraFlags2 = (uint32_t)*v;
        if (auto v = Int(*x, "setup", xp, 0, 0xFFFFFFFF)) s.extraSetup = (uint32_t)*v;
        if (auto v = Int(*x, "setup2", xp, 0, 0xFFFFFFFF)) s.extraSetup2 = (uint32_t)*v;
    }
    ReadEntries(t, path, s.entries);
}

// Works out the built-in texts and the code page of a set. `stated` tells whether the manifest
// gave either key; without both, the defaults of SetTexts are returned.
SetTexts Reader::ReadTexts(const toml::table& t, const std::string& path) const {
    SetTexts r;
    std::string key = Join(path, "texts");
    if (const toml::node* n = t.get("texts")) {
        size_t count;
        const Translation* const* all = Translations(&count);
        std::string codes, hint;
        // Collected for the error messages, which list the available codes.
        for (size_t i = 0; i < count; i++) codes += (i ? ", " : "") + std::string(all[i]->code);
        if (n->is_string()) {
            const std::string& code = **n->as_string();
            r.translation = FindTranslation(code);
            // Runs only when the code was not found and offers a code at most one edit away; if
            // several are that close, the last one is named.
            for (size_t i = 0; i < count && !r.translation; i++)
                if (EditDistance(code, all[i]->code) <= 1) hint = " (did you mean '" + std::string(all[i]->code) + "'?)";
            if (!r.translation) Fail(n, key, "there are no built-in texts '" + code + "'" + hint + "; there are " + codes);
        } else if (n->is_integer()) {
            int64_t id = IntValue(n, key, 1, 0xFFFF);
            r.translation = FindTranslation((uint16_t)id);
            // Holds "0x", four digits and the terminating NUL, 7 characters in all; the range
            // check above keeps the id to four digits.
            char hex[8];
            snprintf(hex, sizeof hex, "0x%04X", (unsigned)id);
            if (!r.translation) Fail(n, key, std::string("there are no built-in texts for language ") + hex + "; there are " + codes);
        } else {
            Fail(n, key, "must be a language code such as \"de\" or a language id such as 0x0407");
        }
        // The translation brings its own code page. An explicit `code_page` is read after it and
        // therefore wins.
        r.codePage = r.translation->codePage;
        r.stated = true;
    }
    if (const toml::node* n = t.get("code_page")) {
        int64_t page = IntValue(n, Join(path, "code_page"), 1, 0xFFFF);
        if (!KnownCodePage((unsigned)page)) Fail(n, Join(path, "code_page"), "must be 1250, 1251, 1252, 1254, 932 or 936");
        r.codePage = (unsigned)page;
        r.stated = true;
    }
    return r;
}

// Walks the groups and then their messages, turning both keys into numbers. A message given once
// by name and once by number ends in the same slot of `s.messages`, where the one visited later
// stays.
void Reader::ReadMessages(const toml::table& t, const std::string& path, SetSettings& s) const {
    for (auto&& [k, groupNode] : t) {
        std::string gname(k.str());
        std::string gp = Join(path, gname);
        int group = GroupByName(gname);
        // Names are tried first, then plain numbers. At most two digits are let through, which
        // keeps stoi within range; a number at or above the group count becomes -1 and is reported
        // as unknown.
        if (group < 0 && !gname.empty() && std::all_of(gname.begin(), gname.end(), ::isdigit) && gname.size() < 3)
            group = std::stoi(gname) < MESSAGE_GROUP_COUNT ? std::stoi(gname) : -1;
        if (group < 0)
            Fail(&groupNode, "", "unknown message group '" + gp + "'" + DidYouMean(gname, GroupNames(), 3) +
                                     "; the groups are welcome, information, licence, directory, confirmation, "
                                     "installing, finish, general, buttons, version, language, uninstall or 0 to 13");
        if (!groupNode.is_table()) Fail(&groupNode, gp, "must be a table of messages");
        for (auto&& [mk, value] : *groupNode.as_table()) {
            std::string mname(mk.str());
            std::string key = Join(gp, mname);
            long index = -1;
            // Five digits at most, so stol cannot overflow. The largest, 99999, is still caught
            // below, where indexes above 0xFFFE are refused.
            if (!mname.empty() && mname.size() <= 5 && std::all_of(mname.begin(), mname.end(), ::isdigit))
                index = std::stol(mname);
            else if (const MessageInfo* m = FindMessage((unsigned)group, mname))
                index = m->index;
            // The uninstall group has a tighter bound than the others: its indexes must lie below
            // UT_COUNT.
            if (index < 0 || index > 0xFFFE || (group == (int)UNINSTALL_TEXTS && index >= UT_COUNT))
                Fail(&value, "", "unknown message '" + key + "'" + DidYouMean(mname, MessageNames((unsigned)group), 3));
            std::string text;
            if (value.is_string()) {
                text = ToAnsiAt(&value, key, **value.as_string());
            } else if (value.is_table()) {
                // { file = "licence.txt" }: the text of a UTF-8 or UTF-16 file.
                CheckKeys(*value.as_table(), key, {"file"});
                Bytes raw = FileBytes(*value.as_table(), "file", key);
                std::string utf8;
                try {
                    // The path is passed along so that a decoding error can name the file; the
                    // catch then adds the place in the manifest.
                    utf8 = TextAsUtf8(std::string(raw.begin(), raw.end()),
                                      FilePath(*value.as_table(), "file", key).u8string());
                } catch (const BuildError& e) {
                    Fail(value.as_table()->get("file"), Join(key, "file"), e.what());
                }
                // Removes every carriage return, so "a\r\nb" becomes "a\nb" and a file saved with
                // Windows line ends gives the same text as one without.
                utf8.erase(std::remove(utf8.begin(), utf8.end(), '\r'), utf8.end());
                text = ToAnsiAt(&value, key, utf8);
            } else {
                Fail(&value, key, "must be a text in quotes or { file = \"...\" }");
            }
            // Checks the converted text, whether it came from the manifest or from a file. Link
            // targets are looked at only if the format is in order, so one problem is reported at
            // a time.
            std::string why = CheckMessageFormat((unsigned)group, (unsigned)index, text);
            if (why.empty()) why = LinkTargetProblem(text);
            if (!why.empty()) Fail(&value, key, why);
            s.messages[{(unsigned)group, (unsigned)index}] = text;
        }
    }
}

}  // namespace manifest
}  // namespace setupkit
