// The manifest's [[registry]], [[ini]] and [[file_edit]] tables, at the top
// level and in [[language]] sets.
#include "builder/manifest_reader.h"

#include <cctype>

#include "format/path_variables.h"

namespace setupkit {
namespace manifest {

namespace {

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The bytes of hexadecimal pairs, separated by commas or blanks as one likes
// ("01,ff", "01 ff", "01ff"); a lone digit is one byte. False when not hex.
bool HexBytes(const std::string& text, std::vector<uint8_t>* out) {
    // The loop runs one step past the end and treats that step as a comma, so the last group is
    // handled like the others. Empty groups add nothing: "01, ff" gives two bytes, and an empty
    // text gives none and still succeeds.
    std::string group;
    for (size_t i = 0; i <= text.size(); i++) {
        char c = i < text.size() ? text[i] : ',';
        if (c != ',' && c != ' ' && c != '\t') {
            if (!isxdigit((unsigned char)c)) return false;
            group += c;
            continue;
        }
        // An odd run such as "fff" could be split in two ways, so it is refused. When this returns
        // false, `out` may already hold the bytes of earlier groups.
        if (group.size() > 1 && group.size() % 2) return false;
        for (size_t k = 0; k < group.size(); k += 2)
            out->push_back((uint8_t)std::stoul(group.substr(k, group.size() == 1 ? 1 : 2), nullptr, 16));
        group.clear();
    }
    return true;
}

// What the runtime reads as a number: an optional sign and digits.
bool IsDecimal(const std::string& s) {
    // A sign alone, or an empty text, fails because at least one digit must follow position `i`.
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    return i < s.size() && std::all_of(s.begin() + i, s.end(), ::isdigit);
}

}  // namespace

// Reads the three kinds of entry table at one level into `e`. Files named by ini and file_edit
// entries are not matched against a set here; ApplyEntryLists does that later from the positions
// kept in `files`.
void Reader::ReadEntries(const toml::table& t, const std::string& path, EntryLists& e) const {
    auto read = [&](const char* key, auto& list, auto readOne, bool hasFile) {
        if (!t.get(key)) return;
        // Set as soon as the key is present, even if its list turns out to be empty, so an empty
        // list differs from a missing one.
        list.given = true;
        size_t i = 0;
        for (const toml::table* entry : Tables(t, key, path)) {
            std::string ep = Join(path, key) + "[" + std::to_string(i++) + "]";
            list.items.push_back((this->*readOne)(*entry, ep));
            // Pushed once per item, so `files[i]` belongs to `items[i]`; ApplyEntryLists relies on
            // the equal indexes. The node points into the parsed document, which must still exist
            // when the reference is checked.
            if (hasFile) list.files.push_back({entry->get("file"), Join(ep, "file")});
        }
    };
    read("ini", e.ini, &Reader::ReadIniEntry, true);
    read("registry", e.registry, &Reader::ReadRegistryEntry, false);
    read("file_edit", e.fileEdits, &Reader::ReadFileEdit, true);
}

std::string Reader::FileReference(const toml::table& t, const std::string& path) const {
    auto file = Str(t, "file", path);
    if (!file || file->empty())
        Fail(&t, path, "needs a file: the path of one of the set's files, or a full path such as \"#Windows#\\\\app.ini\"");
    // CheckFileReference looks for backslashes only: "C:/app.ini" has to become "C:\app.ini" to
    // count as a path with a drive.
    std::replace(file->begin(), file->end(), '/', '\\');
    return *file;
}

IniEntrySpec Reader::ReadIniEntry(const toml::table& t, const std::string& path) const {
    CheckKeys(t, path, {"file", "section", "key", "value", "keep_existing"});
    IniEntrySpec e;
    e.file = FileReference(t, path);
    auto section = Str(t, "section", path), key = Str(t, "key", path), value = PathStr(t, "value", path);
    if (!section || section->empty()) Fail(&t, path, "needs a section");
    // In an INI file a ']' ends the section header and a line break ends the line, so either would
    // change which section is written.
    if (HasLineBreak(*section) || section->find(']') != std::string::npos)
        Fail(t.get("section"), Join(path, "section"), "must not hold ']' or a line break");
    if (!key || key->empty()) Fail(&t, path, "needs a key");
    // The first '=' of an INI line ends the key, so a key holding one would be read back shorter.
    if (HasLineBreak(*key) || key->find('=') != std::string::npos)
        Fail(t.get("key"), Join(path, "key"), "must not hold '=' or a line break");
    // An empty value is allowed, but it must be written out; only a missing one is an error.
    if (!value) Fail(&t, path, "needs a value (a text in quotes, \"\" for an empty one)");
    if (HasLineBreak(*value)) Fail(t.get("value"), Join(path, "value"), "must not hold a line break");
    e.section = *section;
    e.key = *key;
    e.value = *value;
    if (Bool(t, "keep_existing", path).value_or(false)) e.flags |= INIF_KEEP_EXISTING;
    return e;
}

RegistryEntrySpec Reader::ReadRegistryEntry(const toml::table& t, const std::string& path) const {
    CheckKeys(t, path, {"root", "key", "name", "value", "hex", "dword", "keep_existing", "delete", "delete_key"});
    RegistryEntrySpec e;
    const toml::node* root = t.get("root");
    if (!root) Fail(&t, path, "needs a root: HKCR, HKCU, HKLM, HKU or HKLM_OR_HKCU");
    e.root = Named(root, Join(path, "root"), kFolderRoots, std::size(kFolderRoots));

    auto key = Str(t, "key", path);
    if (!key || key->empty()) Fail(&t, path, "needs a key, e.g. key = \"Software\\\\Product\"");
    const toml::node* keyNode = t.get("key");
    std::string kp = Join(path, "key");
    // Indexing the first character relies on the check for an empty key above.
    if ((*key)[0] == '\\') Fail(keyNode, kp, "must not start with a backslash: it is below the root");
    if (key->back() == '\\' || key->find("\\\\") != std::string::npos) Fail(keyNode, kp, "has an empty part");
    // The first part is compared in upper case, so both "hklm\Software" and
    // "HKEY_LOCAL_MACHINE\Software" are caught. A key without a backslash is compared whole.
    std::string first = Upper(key->substr(0, key->find('\\')));
    if (first.compare(0, 5, "HKEY_") == 0 ||
        std::any_of(std::begin(kFolderRoots), std::end(kFolderRoots), [&](const NamedValue& r) { return first == r.name; }))
        Fail(keyNode, kp, "starts with a root; give the root in root and the rest in key");
    e.key = *key;
    e.name = Str(t, "name", path).value_or("");

    const char* valueKeys[] = {"value", "hex", "dword"};
    int values = 0;
    // Counts the keys that are present, whatever their type; the type is checked in the branch
    // that reads the value.
    for (const char* k : valueKeys) values += t.get(k) != nullptr;
    bool keep = Bool(t, "keep_existing", path).value_or(false);
    bool deleteValue = Bool(t, "delete", path).value_or(false), deleteKey = Bool(t, "delete_key", path).value_or(false);
    if (deleteValue || deleteKey) {
        const char* which = deleteValue ? "delete" : "delete_key";
        if (deleteValue && deleteKey) Fail(&t, path, "delete removes one value, delete_key the whole key; give one");
        // `keep_existing = false` passes here, since only a true one conflicts with deleting.
        if (values || keep) Fail(&t, path, std::string(which) + " takes no value, hex, dword or keep_existing");
        if (deleteValue && e.name.empty())
            Fail(t.get("delete"), Join(path, "delete"), "needs the name of the value; delete_key = true removes the whole key");
        if (deleteKey && t.get("name")) Fail(t.get("name"), Join(path, "name"), "delete_key removes the whole key; it takes no name");
        // Both kinds of deletion get the same flag, and the name tells them apart: the checks
        // above ensure that it is filled for `delete` and empty for `delete_key`.
        e.flags = REGF_DELETE;
        return e;
    }
    if (values != 1) Fail(&t, path, "needs one of value (a text or a whole number), hex or dword");
    if (keep) e.flags |= REGF_KEEP_EXISTING;
    if (const toml::node* v = t.get("value")) {
        std::string vp = Join(path, "value");
        if (v->is_integer()) {
            // The range covers signed and unsigned 32-bit numbers. Both end up as signed text:
            // 4294967295 becomes "-1", 2147483648 becomes "-2147483648", and 5 stays "5".
            int64_t n = IntValue(v, vp, INT32_MIN, UINT32_MAX);
            e.data = std::to_string((int32_t)(uint32_t)n);  // what the runtime's 32 bits hold
            e.flags |= REGF_NUMBER;
        } else if (v->is_string()) {
            e.data = *PathStr(t, "value", path);
            // Binary data is marked by this same prefix in the hex branch below, so a text that
            // starts with it, in any case, could not be told from bytes.
            if (Upper(e.data.substr(0, 5)) == ":HEX:")
                Fail(v, vp, "would be stored as binary data; write the bytes as hex = \"...\"");
        } else {
            Fail(v, vp, "must be a text in quotes or a whole number (use hex = \"...\" for binary data)");
        }
    } else if (auto hex = Str(t, "hex", path)) {
        std::vector<uint8_t> bytes;
        if (!HexBytes(*hex, &bytes)) Fail(t.get("hex"), Join(path, "hex"), "must be hexadecimal byte pairs such as \"01,ff,2a\"");
        // The bytes are written anew in one form, whatever separators the manifest used: "1 ff2A"
        // becomes ":hex:01,ff,2a".
        e.data = ":hex:";
        char pair[4];
        for (size_t i = 0; i < bytes.size(); i++) {
            snprintf(pair, sizeof pair, "%02x", bytes[i]);
            e.data += (i ? "," : "") + std::string(pair);
        }
    } else {
        // With exactly one of the three keys given, and neither value nor hex, dword is the one
        // left.
        e.data = *PathStr(t, "dword", path);
        // A text with a '#' skips the digit check, because its number is not known until the
        // variable is replaced.
        if (e.data.find('#') == std::string::npos && !IsDecimal(e.data))
            Fail(t.get("dword"), Join(path, "dword"), "must be a decimal number or a text with a variable such as \"#Date#\"");
        e.flags |= REGF_NUMBER;
    }
    return e;
}

FileEditSpec Reader::ReadFileEdit(const toml::table& t, const std::string& path) const {
    CheckKeys(t, path, {"file", "text", "offset", "after", "append", "new_line"});
    FileEditSpec e;
    e.file = FileReference(t, path);
    auto text = PathStr(t, "text", path);
    if (!text || text->empty()) Fail(&t, path, "needs a text to write");
    e.text = *text;
    bool append = Bool(t, "append", path).value_or(false);
    // offset and after count when present, append only when true, so `append = false` beside an
    // offset is accepted.
    int places = (t.get("offset") != nullptr) + (t.get("after") != nullptr) + append;
    if (places != 1) Fail(&t, path, "needs one place for the text: offset, after or append = true");
    // The upper limit is one below EDIT_NO_OFFSET, so no offset from a manifest can equal that
    // reserved value.
    if (auto offset = Int(t, "offset", path, 0, EDIT_NO_OFFSET - 1)) e.offset = (uint32_t)*offset;
    if (auto after = Str(t, "after", path)) {
        if (after->empty() || after->size() > EDIT_PATTERN_MAX)
            Fail(t.get("after"), Join(path, "after"), "must have 1 to " + std::to_string(EDIT_PATTERN_MAX) + " characters");
        e.pattern = *after;
    }
    if (append) e.flags |= EDITF_APPEND;
    if (Bool(t, "new_line", path).value_or(false)) {
        // Only a true new_line needs append; `new_line = false` passes with any place.
        if (!append) Fail(t.get("new_line"), Join(path, "new_line"), "goes with append = true");
        e.flags |= EDITF_NEW_LINE;
    }
    return e;
}

// A file reference names one of the set's files or is a full path: one
// that starts with a folder variable, a drive or a network share.
void Reader::CheckFileReference(const std::pair<const toml::node*, std::string>& at, const std::string& text,
                                const LanguageSpec& set, size_t index) const {
    const auto& [n, key] = at;
    std::string upper = Upper(text);
    // Letter case is ignored, and folder entries are skipped, so naming a folder of the set does
    // not count as naming a file.
    for (const FileSpec& f : set.files)
        if (!f.folder && Upper(f.path) == upper) return;
    // Not a file of the set: the runtime expands it as a path.
    CheckPathText(n, key, text);
    if (text[0] == '#') {
        size_t close = text.find('#', 1);
        // For "#Windows#\app.ini" this is "#Windows#", both signs included. Without a closing '#'
        // the whole text is kept, for the error and its suggestion.
        std::string name = close == std::string::npos ? text : text.substr(0, close + 1);
        // Takes only the first VAR_FOLDER_COUNT names, so the folder variables must stay at the
        // front of kPathVariableNames.
        std::vector<std::string> folders(kPathVariableNames, kPathVariableNames + VAR_FOLDER_COUNT);
        if (std::any_of(folders.begin(), folders.end(), [&](const std::string& v) { return Upper(name) == Upper(v); }))
            return;
        Fail(n, key, "'" + text + "' does not start with a folder variable" + DidYouMean(name, folders));
    }
    // The backslash after the colon is required: "C:\app.ini" passes, while "C:app.ini", relative
    // to the drive's current folder, does not.
    bool drive = text.size() >= 3 && isalpha((unsigned char)text[0]) && text[1] == ':' && text[2] == '\\';
    if (drive || text.compare(0, 2, "\\\\") == 0) return;
    Fail(n, key, "'" + text + "' is not a file of language set " + std::to_string(index) +
                     " nor a full path; start it with a folder variable such as #InstallDir#\\\\ or a drive");
}

// Hands each set its entries, matching `setEntries_[s]` to `p.languages[s]` by position. The sets'
// file lists must be complete before this runs, because references are checked against them. The
// three lists of the set are replaced, not extended, and only after its references have passed.
void Reader::ApplyEntryLists(PackageSpec& p) const {
    for (size_t s = 0; s < p.languages.size() && s < setEntries_.size(); s++) {
        const EntryLists& e = setEntries_[s];
        LanguageSpec& l = p.languages[s];
        for (size_t i = 0; i < e.ini.items.size(); i++) CheckFileReference(e.ini.files[i], e.ini.items[i].file, l, s);
        for (size_t i = 0; i < e.fileEdits.items.size(); i++)
            CheckFileReference(e.fileEdits.files[i], e.fileEdits.items[i].file, l, s);
        l.iniEntries = e.ini.items;
        l.registryEntries = e.registry.items;
        l.fileEdits = e.fileEdits.items;
    }
}

}  // namespace manifest
}  // namespace setupkit
