#include "builder/manifest.h"
#include "builder/manifest_reader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <sys/stat.h>

#include <toml++/toml.h>

#include "builder/entry_names.h"
#include "builder/image.h"
#include "builder/look.h"
#include "builder/messages.h"
#include "builder/output.h"
#include "builder/pe_version.h"
#include "format/bytes.h"

namespace setupkit {

namespace fs = std::filesystem;

// ---- text ------------------------------------------------------------------

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
const uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Next code point of valid UTF-8 at s[i], or -1.
long DecodeUtf8(const std::string& s, size_t& i) {
    unsigned char c = s[i++];
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || c > 0xF4) return -1;
    long cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; k++) {
        if (i >= s.size() || ((unsigned char)s[i] & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | ((unsigned char)s[i++] & 0x3F);
    }
    return cp;
}

}  // namespace

std::string ToAnsi(const std::string& utf8, const std::string& what) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        long cp = DecodeUtf8(utf8, i);
        if (cp < 0) throw BuildError(what + ": not valid UTF-8");
        if (cp == 0) throw BuildError(what + ": holds a NUL character");
        int byte = cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) ? (int)cp : -1;
        for (int k = 0; k < 32 && byte < 0; k++)
            if (kCp1252High[k] == cp) byte = 0x80 + k;
        if (byte < 0) {
            char hex[24];
            snprintf(hex, sizeof hex, "U+%04lX", cp);
            throw BuildError(what + ": character " + hex + " has no place in the Windows-1252 code page");
        }
        out += (char)byte;
    }
    return out;
}

// ---- folders ---------------------------------------------------------------

namespace {

// Modification time as a FILETIME (100 ns units since 1601).
uint64_t FileTimeOf(const fs::path& p) {
#ifdef _WIN32
    struct _stat64 st;
    if (_wstat64(p.c_str(), &st) != 0) throw BuildError("cannot read the time of '" + p.u8string() + "'");
    uint64_t sec = (uint64_t)st.st_mtime, nsec = 0;
#else
    struct stat st;
    if (stat(p.c_str(), &st) != 0) throw BuildError("cannot read the time of '" + p.u8string() + "'");
    uint64_t sec = (uint64_t)st.st_mtim.tv_sec, nsec = (uint64_t)st.st_mtim.tv_nsec;
#endif
    return (sec + 11644473600ull) * 10000000ull + nsec / 100;
}

struct FolderWalk {
    fs::path root;
    bool fileTimes, followLinks;
    BuildInputs& inputs;
};

// A link that leaves the source folder brings in a file from elsewhere on
// this machine: said, or refused with follow_links = false. Its target is
// an input like the folder.
void CheckLink(const fs::path& link, const FolderWalk& w) {
    std::error_code ec;
    fs::path target = fs::canonical(link, ec);
    if (ec || LiesInside(target, w.root)) return;  // a broken link is refused as neither file nor folder
    std::string what = "'" + link.u8string() + "' is a link to '" + target.u8string() + "', outside the source folder";
    if (!w.followLinks) throw BuildError(what + " (follow_links = false)");
    w.inputs.warnings.push_back(what + "; what it points to is packed");
    (fs::is_directory(target, ec) ? w.inputs.folders : w.inputs.files).push_back(target);
}

void Walk(const fs::path& dir, const std::string& prefix, const FolderWalk& w, std::vector<FileSpec>& out) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) throw BuildError("cannot list folder '" + dir.u8string() + "': " + ec.message());
    // Listing order depends on the file system; the package must not.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().u8string() < b.filename().u8string(); });
    if (entries.empty() && !prefix.empty()) {
        FileSpec f;
        f.path = prefix;
        f.folder = true;
        out.push_back(std::move(f));
        return;
    }
    for (const auto& p : entries) {
        std::string name = p.filename().u8string();
        std::string rel = prefix + ToAnsi(name, "file name '" + p.u8string() + "'");
        if (rel.size() > 259) throw BuildError("'" + p.u8string() + "': the path below the source folder is longer than 259 characters");
        if (name.find('\\') != std::string::npos)
            throw BuildError("'" + p.u8string() + "': a backslash in a name would split it into folders on Windows");
        if (fs::is_symlink(fs::symlink_status(p, ec))) CheckLink(p, w);
        if (fs::is_directory(p, ec)) {
            Walk(p, rel + "\\", w, out);
        } else if (fs::is_regular_file(p, ec)) {
            FileSpec f;
            f.path = rel;
            f.data = ReadFile(p);
            if (w.fileTimes) f.fileTime = FileTimeOf(p);
            out.push_back(std::move(f));
        } else {
            throw BuildError("'" + p.u8string() + "' is neither a file nor a folder");
        }
    }
}

}  // namespace

std::vector<FileSpec> ReadFolder(const fs::path& dir, bool fileTimes, bool followLinks, BuildInputs* inputs) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw BuildError("source folder '" + dir.u8string() + "' does not exist");
    BuildInputs unrecorded;
    FolderWalk w{dir, fileTimes, followLinks, inputs ? *inputs : unrecorded};
    w.inputs.folders.push_back(dir);
    std::vector<FileSpec> files;
    Walk(dir, "", w, files);
    return files;
}

PackageSpec FolderPackage(const fs::path& dir, const std::string& product, bool silent, BuildInputs* inputs) {
    std::string name = ToAnsi(product, "product name");
    if (name.empty()) throw BuildError("the product name is empty");
    PackageSpec p = DefaultPackage(name);
    p.languages[0].files = ReadFolder(dir, false, true, inputs);
    if (silent) p.flags |= SIF_SILENT;
    return p;
}

void AddUninstaller(PackageSpec& spec, const fs::path& program, BuildInputs* inputs) {
    UninstallerSpec u;
    if (inputs) inputs->files.push_back(program);
    u.program = ReadFile(program);
    u.name = ToAnsi(program.filename().u8string(), "uninstaller name");
    spec.uninstaller = std::move(u);
    for (auto& l : spec.languages) l.flags |= LBF_UNINSTALL_ENTRY;
}

// ---- manifest ----------------------------------------------------------------

namespace manifest {

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
            diag = up;
        }
    }
    return row[b.size()];
}

struct OptionFlag {
    const char* name;
    bool second;       // in the second flag word
    uint32_t bit;
};
const OptionFlag kOptions[] = {
    {"change_folder", false, LBF_DIR_CHANGEABLE},
    {"append_product_name", false, LBF_APPEND_PRODUCT_NAME},
    {"full_size_space", false, LBF_SPACE_FULL_SIZE},
    {"view_button", false, LBF_VIEW_BUTTON},
    {"run_checkbox", false, LBF_RUN_CHECKBOX},
    {"title_in_caption", true, LBF2_TITLE_IN_CAPTION},
    {"install_on_finish", true, LBF2_INSTALL_ON_FINISH},
    {"end_after_install", true, LBF2_END_AFTER_INSTALL},
};

const NamedValue kCheckRoots[] = {
    {"HKCR", 0x80000000u}, {"HKEY_CLASSES_ROOT", 0x80000000u}, {"HKCU", 0x80000001u},
    {"HKEY_CURRENT_USER", 0x80000001u}, {"HKLM", 0x80000002u}, {"HKEY_LOCAL_MACHINE", 0x80000002u},
    {"HKU", 0x80000003u}, {"HKEY_USERS", 0x80000003u},
};
const NamedValue kFolderRoots[] = {
    {"HKCR", ROOT_CLASSES}, {"HKCU", ROOT_CURRENT_USER}, {"HKLM", ROOT_LOCAL_MACHINE},
    {"HKU", ROOT_USERS}, {"HKLM_OR_HKCU", ROOT_MACHINE_OR_USER},
};

void Reader::ReadSettings(const toml::table& t, const std::string& path, SetSettings& s, bool top) const {
    if (auto v = Str(t, "product", path)) {
        if (v->empty()) Fail(t.get("product"), Join(path, "product"), "must not be empty");
        s.product = v;
    }
    if (auto v = Str(t, "install_dir", path)) s.installDir = v;
    if (const toml::node* n = t.get("source")) {
        if (!n->is_string()) Fail(n, Join(path, "source"), "must be a folder name in quotes");
        s.source = **n->as_string();
    }
    if (const toml::array* a = Array(t, "screens", path)) s.screens = Screens(*a, Join(path, "screens"));
    if (const toml::table* o = Table(t, "options", path)) {
        std::string op = Join(path, "options");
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
        if (top) allowed.insert(allowed.end(), {"setup", "setup2"});
        CheckKeys(*x, xp, allowed);
        if (auto v = Int(*x, "language", xp, 0, 0xFFFF)) s.extraFlags = (uint32_t)*v;
        if (auto v = Int(*x, "language2", xp, 0, 0xFFFFFFFF)) s.extraFlags2 = (uint32_t)*v;
        if (auto v = Int(*x, "setup", xp, 0, 0xFFFFFFFF)) s.extraSetup = (uint32_t)*v;
        if (auto v = Int(*x, "setup2", xp, 0, 0xFFFFFFFF)) s.extraSetup2 = (uint32_t)*v;
    }
    ReadEntries(t, path, s.entries);
}

void Reader::ReadMessages(const toml::table& t, const std::string& path, SetSettings& s) const {
    for (auto&& [k, groupNode] : t) {
        std::string gname(k.str());
        std::string gp = Join(path, gname);
        int group = GroupByName(gname);
        if (group < 0 && !gname.empty() && std::all_of(gname.begin(), gname.end(), ::isdigit) && gname.size() < 3)
            group = std::stoi(gname) < MESSAGE_GROUP_COUNT ? std::stoi(gname) : -1;
        if (group < 0)
            Fail(&groupNode, "", "unknown message group '" + gp + "' (welcome, information, licence, directory, "
                                 "confirmation, installing, finish, general, buttons, version, language or 0 to 13)");
        if (!groupNode.is_table()) Fail(&groupNode, gp, "must be a table of messages");
        for (auto&& [mk, value] : *groupNode.as_table()) {
            std::string mname(mk.str());
            std::string key = Join(gp, mname);
            long index = -1;
            if (!mname.empty() && mname.size() <= 5 && std::all_of(mname.begin(), mname.end(), ::isdigit))
                index = std::stol(mname);
            else if (const MessageInfo* m = FindMessage((unsigned)group, mname))
                index = m->index;
            if (index < 0 || index > 0xFFFE) Fail(&value, "", "unknown message '" + key + "'");
            std::string text;
            if (value.is_string()) {
                text = ToAnsiAt(&value, key, **value.as_string());
            } else if (value.is_table()) {
                // { file = "licence.txt" }: the text of a UTF-8 file.
                CheckKeys(*value.as_table(), key, {"file"});
                Bytes raw = FileBytes(*value.as_table(), "file", key);
                std::string utf8(raw.begin(), raw.end());
                if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
                utf8.erase(std::remove(utf8.begin(), utf8.end(), '\r'), utf8.end());
                text = ToAnsiAt(&value, key, utf8);
            } else {
                Fail(&value, key, "must be a text in quotes or { file = \"...\" }");
            }
            std::string why = CheckMessageFormat((unsigned)group, (unsigned)index, text);
            if (!why.empty()) Fail(&value, key, why);
            s.messages[{(unsigned)group, (unsigned)index}] = text;
        }
    }
}

void Reader::ReadWizard(const toml::table& w, PackageSpec& p) const {
    const std::string path = "wizard";
    CheckKeys(w, path, {"width", "height", "font", "font_height", "font_weight", "bar_height", "bar_colour",
                        "bar_separator", "visual_styles"});
    if (auto v = Int(w, "width", path, 100, 4000)) p.wizardWidth = (int32_t)*v;
    if (auto v = Int(w, "height", path, 100, 4000)) p.wizardHeight = (int32_t)*v;
    if (const toml::node* n = w.get("font")) {
        if (!n->is_string() || (**n->as_string() != "Arial" && **n->as_string() != "Tahoma"))
            Fail(n, "wizard.font", "must be \"Arial\" or \"Tahoma\"");
        p.font.face = **n->as_string();
    }
    if (auto v = Int(w, "font_height", path, -100, 100)) p.font.height = (int32_t)*v;
    if (auto v = Int(w, "font_weight", path, 0, 1000)) p.font.weight = (int32_t)*v;
    if (auto v = Int(w, "bar_height", path, 0, 1000)) p.barHeight = (int32_t)*v;
    if (const toml::node* n = w.get("bar_colour")) p.barColour = Colour(n, "wizard.bar_colour", true);
    if (auto b = Bool(w, "bar_separator", path)) p.flags2 = *b ? p.flags2 | SIF2_BAR_SEPARATOR : p.flags2 & ~SIF2_BAR_SEPARATOR;
    if (auto b = Bool(w, "visual_styles", path)) p.flags2 = *b ? p.flags2 | SIF2_VISUAL_STYLES : p.flags2 & ~SIF2_VISUAL_STYLES;
}

void Reader::ReadBackground(const toml::table& b, PackageSpec& p) const {
    const std::string path = "background";
    CheckKeys(b, path, {"fullscreen", "maximized", "framed", "colour", "gradient_to", "image_mode", "image_x",
                        "image_y", "image", "title", "title_style"});
    struct Flag {
        const char* key;
        uint32_t bit;
    };
    for (Flag f : {Flag{"fullscreen", SIF_FULLSCREEN}, Flag{"maximized", SIF_MAXIMIZED}, Flag{"framed", SIF_FRAMED}})
        if (auto v = Bool(b, f.key, path)) p.flags = *v ? p.flags | f.bit : p.flags & ~f.bit;
    if (const toml::node* n = b.get("colour")) p.backgroundColour = Colour(n, "background.colour", false);
    if (const toml::node* n = b.get("gradient_to")) {
        p.gradientEndColour = Colour(n, "background.gradient_to", false);
        p.flags |= SIF_GRADIENT;
    }
    static const NamedValue kModes[] = {{"place", 0}, {"stretch", SIF_STRETCH_IMAGE}, {"tile", SIF_TILE_IMAGE}};
    static const NamedValue kX[] = {{"left", 0}, {"center", SIF_IMAGE_HCENTER}, {"right", SIF_IMAGE_RIGHT}};
    static const NamedValue kY[] = {{"top", 0}, {"center", SIF_IMAGE_VCENTER}, {"bottom", SIF_IMAGE_BOTTOM}};
    if (const toml::node* n = b.get("image_mode")) p.flags |= Named(n, "background.image_mode", kModes, 3);
    if (const toml::node* n = b.get("image_x")) p.flags |= Named(n, "background.image_x", kX, 3);
    if (const toml::node* n = b.get("image_y")) p.flags |= Named(n, "background.image_y", kY, 3);
    size_t i = 0;
    for (const toml::table* img : Tables(b, "image", path)) {
        std::string ip = "background.image[" + std::to_string(i++) + "]";
        CheckKeys(*img, ip, {"file", "width", "height"});
        BackgroundSpec v;
        // A whole bottom-up .bmp file, whatever was given: the runtime skips its file header.
        Image picture = Picture(img->get("file"), Join(ip, "file"));
        v.image = BmpFile(EncodeDib(picture, p.backgroundColour));
        v.width = (int32_t)Int(*img, "width", ip, 1, 100000).value_or(picture.width);
        v.height = (int32_t)Int(*img, "height", ip, 1, 100000).value_or(picture.height);
        p.backgrounds.push_back(std::move(v));
    }
    if (auto title = Str(b, "title", path)) p.backgroundTitle = *title;
    const toml::table* style = Table(b, "title_style", path);
    // Without a style the runtime draws no title.
    if (style || !p.backgroundTitle.empty()) p.titleStyle = TitleStyleSpec{};
    if (style) {
        const std::string sp = "background.title_style";
        CheckKeys(*style, sp, {"colour", "shadow", "align", "font", "height", "weight", "italic"});
        TitleStyleSpec& ts = *p.titleStyle;
        if (const toml::node* n = style->get("colour")) ts.textColour = Colour(n, Join(sp, "colour"), false);
        if (const toml::node* n = style->get("shadow")) ts.shadowColour = Colour(n, Join(sp, "shadow"), false);
        static const NamedValue kAlign[] = {{"left", 0}, {"right", 1}};
        if (const toml::node* n = style->get("align")) ts.right = Named(n, Join(sp, "align"), kAlign, 2) == 1;
        if (auto face = Str(*style, "font", sp)) {
            if (face->empty() || face->size() > 31) Fail(style->get("font"), Join(sp, "font"), "must have 1 to 31 characters");
            ts.font.face = *face;
        }
        if (auto v = Int(*style, "height", sp, -500, 500)) ts.font.height = (int32_t)*v;
        if (auto v = Int(*style, "weight", sp, 0, 1000)) ts.font.weight = (int32_t)*v;
        if (auto v = Bool(*style, "italic", sp)) ts.italic = *v;
    }
}

Image Reader::Picture(const toml::node* n, const std::string& key) const {
    if (!n || !n->is_string()) Fail(n, key, "needs a PNG or BMP file name in quotes");
    fs::path file = base_ / fs::u8path(**n->as_string());
    Bytes bytes;
    try {
        bytes = Input(file);
    } catch (const BuildError& e) {
        Fail(n, key, e.what());
    }
    try {
        return DecodeImage(bytes);
    } catch (const BuildError& e) {
        Fail(n, key, "'" + file.u8string() + "': " + e.what());
    }
}

RawBlock Reader::ReadRawBlock(const toml::table& t, const std::string& path, bool top, bool* first) const {
    Keys allowed = {"id", "file", "hex", "compression", "flags"};
    if (top) allowed.push_back("at");
    CheckKeys(t, path, allowed);
    RawBlock r;
    auto id = Int(t, "id", path, 0, 0xFFFF);
    if (!id) Fail(&t, path, "needs an id");
    r.id = (uint16_t)*id;
    bool hasFile = t.get("file"), hasHex = t.get("hex");
    if (hasFile == hasHex) Fail(&t, path, "needs either file or hex");
    if (hasFile) {
        r.data = FileBytes(t, "file", path);
    } else {
        auto hex = Str(t, "hex", path);
        std::string digits;
        for (char c : *hex)
            if (!isspace((unsigned char)c)) digits += c;
        if (digits.size() % 2 || !std::all_of(digits.begin(), digits.end(), ::isxdigit))
            Fail(t.get("hex"), Join(path, "hex"), "must be pairs of hexadecimal digits");
        for (size_t i = 0; i < digits.size(); i += 2) r.data.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
    }
    if (const toml::node* n = t.get("compression")) r.compression = CompressionValue(n, Join(path, "compression"), true);
    if (auto f = Int(t, "flags", path, 0, 0xFFFF)) r.flags = (uint16_t)*f;
    *first = false;
    if (top && t.get("at")) {
        static const NamedValue kAt[] = {{"start", 1}, {"end", 0}};
        *first = Named(t.get("at"), Join(path, "at"), kAt, 2) == 1;
    }
    return r;
}

const std::vector<FileSpec>& Reader::Folder(const std::string& source, const toml::node* at, const std::string& key,
                                            bool fileTimes) {
    auto it = folders_.find(source);
    if (it != folders_.end()) return it->second;
    fs::path dir = base_ / fs::u8path(source);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) Fail(at, key, "folder '" + dir.u8string() + "' does not exist");
    try {
        std::vector<FileSpec> files = ReadFolder(dir, true, followLinks_, &inputs_);
        // Times stay aside for the [[file]] tables that ask for them.
        auto& times = times_[source];
        for (auto& f : files) {
            if (f.fileTime) times[f.path] = *f.fileTime;
            if (!fileTimes) f.fileTime.reset();
        }
        return folders_[source] = std::move(files);
    } catch (const BuildError& e) {
        Fail(at, key, e.what());
    }
}

void Reader::ApplyFileOverrides(const toml::table& root, PackageSpec& p) const {
    static const char* const kNotForFolders[] = {"compression", "read_only", "file_times", "in_use", "register",
                                                 "check_version", "check_language", "external", "source_media",
                                                 "shared_dll", "screen_saver", "only_if_absent"};
    size_t i = 0;
    for (const toml::table* t : Tables(root, "file", "")) {
        std::string path = "file[" + std::to_string(i++) + "]";
        Keys allowed = {"path", "compression", "os", "read_only", "file_times", "target", "target_path", "in_use", "register"};
        for (const auto& f : EntrySwitches()) allowed.push_back(f.name);
        CheckKeys(*t, path, allowed);
        auto name = Str(*t, "path", path);
        if (!name || name->empty()) Fail(t, path, "needs a path");
        std::string want = *name;
        std::replace(want.begin(), want.end(), '/', '\\');
        bool folder = want.back() == '\\';
        if (folder)
            for (const char* k : kNotForFolders)
                if (t->get(k)) Fail(t->get(k), Join(path, k), "does not apply to a folder (its path ends in a slash)");

        std::optional<uint32_t> os, target, inUse, registerKind;
        if (const toml::array* a = Array(*t, "os", path)) {
            os = 0;
            for (const auto& n : *a) *os |= Named(&n, Join(path, "os"), Systems());
            if (!*os) Fail(a, Join(path, "os"), "needs at least one system");
        }
        if (const toml::node* n = t->get("target")) target = Named(n, Join(path, "target"), TargetFolders());
        auto targetPath = Str(*t, "target_path", path);
        if (targetPath) {
            const toml::node* n = t->get("target_path");
            if (target) Fail(n, Join(path, "target_path"), "replaces target; give only one of them");
            if (targetPath->empty()) Fail(n, Join(path, "target_path"), "must not be empty");
            target = TARGET_STRING9;
        }
        if (const toml::node* n = t->get("in_use")) inUse = Named(n, Join(path, "in_use"), InUsePolicies());
        if (const toml::node* n = t->get("register")) registerKind = RegisterKind(n, Join(path, "register"), want);
        std::optional<Compression> compression;
        if (const toml::node* n = t->get("compression")) compression = CompressionValue(n, Join(path, "compression"), false);
        std::vector<std::pair<uint32_t, bool>> switches;
        bool outside = false;  // an entry whose file need not be in the source folder
        for (const auto& f : EntrySwitches())
            if (auto b = Bool(*t, f.name, path)) {
                switches.push_back({f.value, *b});
                if (*b && (f.value & (EF_EXTERNAL | EF_SOURCE_MEDIA))) outside = true;
            }
        auto readOnly = Bool(*t, "read_only", path);
        auto fileTimes = Bool(*t, "file_times", path);
        const char* versionKey = t->get("check_version") ? "check_version" : t->get("check_language") ? "check_language" : "path";

        bool found = false;
        for (size_t s = 0; s < p.languages.size(); s++) {
            auto& files = p.languages[s].files;
            auto it = std::find_if(files.begin(), files.end(),
                                   [&](const FileSpec& f) { return f.folder == folder && f.path == want; });
            if (it != files.end()) {
                found = true;
            } else if (folder || outside) {
                FileSpec added;
                added.path = want;
                added.folder = folder;
                it = files.insert(files.end(), std::move(added));
            } else {
                continue;
            }
            FileSpec& f = *it;
            if (compression) f.compression = compression;
            if (os) f.flags = (f.flags & ~EF_OS_MASK) | *os;
            for (auto [bit, on] : switches) f.flags = on ? f.flags | bit : f.flags & ~bit;
            if (readOnly) f.flags2 = *readOnly ? f.flags2 | EF2_READ_ONLY : f.flags2 & ~EF2_READ_ONLY;
            if (inUse) f.flags2 = (f.flags2 & ~EF2_IN_USE_POLICY) | *inUse;
            if (registerKind) ApplyRegister(t->get("register"), Join(path, "register"), *registerKind, f);
            if (target) {
                f.targetFolder = *target;
                if (targetPath) {
                    f.strings.resize(FE_STRING_COUNT);
                    f.strings.back() = *targetPath;
                }
            }
            if (fileTimes && !*fileTimes) f.fileTime.reset();
            if (fileTimes && *fileTimes) {
                f.fileTime = SourceTime(s, want);
                if (!f.fileTime)
                    Fail(t->get("file_times"), Join(path, "file_times"), "'" + *name + "' is not in the source folder, so it has no time");
            }
            if ((f.flags & (EF_CHECK_VERSION | EF_CHECK_LANGUAGE)) && !f.version) {
                try {
                    f.version = EntryVersion(f.data, f.flags);
                } catch (const BuildError& e) {
                    Fail(t->get(versionKey), Join(path, versionKey),
                         "'" + *name + "' needs a version resource to compare, but " + e.what());
                }
            }
        }
        if (!found && !folder && !outside)
            Fail(t->get("path"), Join(path, "path"),
                 "'" + *name + "' is not a file of the source folder (only external and source_media files, and "
                 "folders ending in '/', may be named without one)");
    }
}

void Reader::ReadUninstaller(const toml::node& n, PackageSpec& p) const {
    const std::string path = "uninstaller";
    const toml::table* t = n.as_table();
    if (!t && !n.is_string()) Fail(&n, path, "must be the program's path in quotes, or a table");
    const toml::node* program = t ? t->get("program") : &n;
    std::string key = t ? "uninstaller.program" : path;
    UninstallerSpec u;
    if (t) CheckKeys(*t, path, {"program", "name", "entry", "all_users", "keep", "options", "remove_keys"});
    // Without a program the builder takes its own (see DefaultUninstallerPath).
    if (program) {
        if (!program->is_string()) Fail(program, key, "needs a file name in quotes");
        fs::path file = base_ / fs::u8path(**program->as_string());
        try {
            u.program = Input(file);
        } catch (const BuildError& e) {
            Fail(program, key, e.what());
        }
        if (u.program.size() < 2 || u.program[0] != 'M' || u.program[1] != 'Z')
            Fail(program, key, "'" + file.u8string() + "' is not a Windows program (no MZ header)");
        u.name = ToAnsiAt(program, key, file.filename().u8string());
    }
    bool entry = true, allUsers = false, keep = false;
    if (t) {
        if (auto v = Str(*t, "name", path)) {
            if (v->empty() || v->find_first_of("/\\:*?\"<>|") != std::string::npos)
                Fail(t->get("name"), "uninstaller.name", "must be a file name, without folders");
            u.name = *v;
        }
        entry = Bool(*t, "entry", path).value_or(true);
        allUsers = Bool(*t, "all_users", path).value_or(false);
        keep = Bool(*t, "keep", path).value_or(false);
        if (const toml::array* a = Array(*t, "options", path)) {
            if (a->size() != u.options.size()) Fail(a, "uninstaller.options", "needs three numbers, e.g. [2, 0, 0]");
            for (size_t i = 0; i < a->size(); i++) u.options[i] = (uint32_t)IntValue(a->get(i), "uninstaller.options", 0, 0xFFFFFFFF);
        }
        if (const toml::array* a = Array(*t, "remove_keys", path))
            for (const auto& k : *a) {
                std::string text = k.is_string() ? ToAnsiAt(&k, "uninstaller.remove_keys", **k.as_string()) : "";
                size_t cut = text.find('\\');
                RegistryKeySpec r;
                bool rootKnown = false;
                for (const auto& root : kCheckRoots)
                    if (cut != std::string::npos && text.compare(0, cut, root.name) == 0) {
                        r.root = root.value;
                        rootKnown = true;
                    }
                if (!rootKnown || cut + 1 >= text.size())
                    Fail(&k, "uninstaller.remove_keys", "each key is a text such as \"HKCU\\\\Software\\\\Product\" (HKCR, HKCU, HKLM or HKU first)");
                r.key = text.substr(cut + 1);
                u.keys.push_back(r);
            }
    }
    for (auto& l : p.languages)
        l.flags = (uint16_t)((l.flags & ~(LBF_UNINSTALL_ENTRY | LBF_MACHINE_UNINSTALL_ENTRY | LBF_KEEP_UNINSTALLER)) |
                             (entry ? LBF_UNINSTALL_ENTRY : 0u) | (allUsers ? LBF_MACHINE_UNINSTALL_ENTRY : 0u) |
                             (keep ? LBF_KEEP_UNINSTALLER : 0u));
    p.uninstaller = std::move(u);
}

// ---- the wizard's look ---------------------------------------------------------

const NamedValue kControlKinds[] = {
    {"static", CTRL_STATIC}, {"edit", CTRL_EDIT}, {"button", CTRL_PUSHBUTTON}, {"checkbox", CTRL_CHECKBOX},
    {"radio", CTRL_RADIO}, {"groupbox", CTRL_GROUPBOX}, {"progress", CTRL_PROGRESS}, {"richtext", CTRL_RICHTEXT},
};

struct LayoutFlag {
    const char* key;
    uint32_t bit;
};
const LayoutFlag kLayoutFlags[] = {
    {"side_separator", SLF_SIDE_SEPARATOR}, {"side_image_centred", SLF_SIDE_IMAGE_CENTRED},
    {"side_image_framed", SLF_SIDE_IMAGE_FRAMED}, {"header_separator", SLF_HEADER_SEPARATOR},
    {"header_image_vcentred", SLF_HEADER_IMAGE_VCENTRED}, {"header_image_framed", SLF_HEADER_IMAGE_FRAMED},
    {"header_image_right", SLF_HEADER_IMAGE_RIGHT},
};

// The colour fields of a layout, by manifest key; `look` sets them on every screen.
struct ColourField {
    const char* key;
    uint32_t ScreenLayoutSpec::*field;
};
const ColourField kLayoutColours[] = {
    {"background", &ScreenLayoutSpec::background}, {"text_colour", &ScreenLayoutSpec::textColour},
    {"field_background", &ScreenLayoutSpec::fieldBackground}, {"side_background", &ScreenLayoutSpec::sideBackground},
    {"header_background", &ScreenLayoutSpec::headerBackground},
    {"header_text_colour", &ScreenLayoutSpec::headerTextColour},
};

// A panel's colour as the matte of its picture: white where the system's applies.
uint32_t Matte(uint32_t colour) { return colour == COLOUR_NOT_SET ? 0xFFFFFF : colour; }

void Reader::ReadLook(const toml::table* t, PackageSpec& p) const {
    const std::string path = "look";
    Keys allowed = {"default", "side_image", "header_image", "bar_control"};
    for (const auto& c : kLayoutColours) allowed.push_back(c.key);
    for (uint8_t type : kScreenTypes) allowed.push_back(ScreenName(type));
    if (t) CheckKeys(*t, path, allowed);
    bool useDefault = t ? Bool(*t, "default", path).value_or(true) : true;

    // What the default look must know before it lays the screens out.
    std::array<const toml::table*, SCREEN_TYPE_COUNT> screens{};
    LookOptions options;
    int32_t area = p.wizardHeight - p.barHeight;
    for (uint8_t type : kScreenTypes) {
        std::string sp = Join(path, ScreenName(type));
        if (!t || !(screens[type] = Table(*t, ScreenName(type), path))) continue;
        const toml::table& s = *screens[type];
        if (Bool(s, "replace_controls", sp).value_or(false)) options.ownBodies |= 1u << type;
        if (auto v = Int(s, "side_width", sp, 0, p.wizardWidth - 1)) options.sideWidth[type] = (int32_t)*v;
        if (auto v = Int(s, "header_height", sp, 0, std::max(area - 1, 0))) options.headerHeight[type] = (int32_t)*v;
    }
    Look look;
    if (useDefault) {
        try {
            look = ResolveLook(p, options);
        } catch (const BuildError& e) {
            Fail(t, "", e.what());
        }
    } else {
        for (uint8_t type : kScreenTypes)
            if (screens[type]) look.layouts[type] = ScreenLayoutSpec{};
    }
    p.layouts = look.layouts;
    p.barControls = look.barControls;
    p.images = look.images;
    p.defaultLook = false;  // everything is spelt out now
    // The drawn emblem has rounded corners in its header's colour: a header
    // of another colour gets one drawn on that.
    uint32_t drawnEmblem = 0;
    for (const auto& l : p.layouts)
        if (l && l->headerImage && !drawnEmblem) drawnEmblem = l->headerImage;
    std::map<uint32_t, uint32_t> emblems = {{0xFFFFFF, drawnEmblem}};

    // Pictures are numbered as they come; one file on panels of two colours
    // is two entries, its transparent pixels taking each panel's colour.
    std::map<std::pair<std::string, uint32_t>, uint32_t> numbers;
    auto imageNumber = [&](const toml::node* n, const std::string& key, uint32_t matte) -> uint32_t {
        if (n->is_string() && **n->as_string() == "none") return 0;
        std::string file = n->is_string() ? **n->as_string() : "";
        auto it = numbers.find({file, matte});
        if (it != numbers.end()) return it->second;
        p.images.push_back(EncodeDib(Picture(n, key), matte));
        return numbers[{file, matte}] = (uint32_t)p.images.size();
    };
    auto applyImages = [&](const toml::table& from, const std::string& fp, ScreenLayoutSpec& l, bool all) {
        const toml::node* side = from.get("side_image");
        const toml::node* header = from.get("header_image");
        if (side && (!all || l.sideWidth > 0)) l.sideImage = imageNumber(side, Join(fp, "side_image"), Matte(l.sideBackground));
        if (header && (!all || l.headerHeight > 0))
            l.headerImage = imageNumber(header, Join(fp, "header_image"), Matte(l.headerBackground));
    };
    auto applyColours = [&](const toml::table& from, const std::string& fp, ScreenLayoutSpec& l) {
        for (const auto& c : kLayoutColours)
            if (const toml::node* n = from.get(c.key)) l.*c.field = Colour(n, Join(fp, c.key), true);
    };

    for (uint8_t type : kScreenTypes) {
        if (!p.layouts[type]) continue;
        ScreenLayoutSpec& l = *p.layouts[type];
        if (t) applyColours(*t, path, l);
        const toml::table* s = screens[type];
        std::string sp = Join(path, ScreenName(type));
        if (s) {
            Keys keys = {"side_width", "header_height", "side_image", "header_image", "replace_controls",
                         "replace_header_controls", "control", "header_control"};
            for (const auto& c : kLayoutColours) keys.push_back(c.key);
            for (const auto& f : kLayoutFlags) keys.push_back(f.key);
            CheckKeys(*s, sp, keys);
            applyColours(*s, sp, l);
            for (const auto& f : kLayoutFlags)
                if (auto b = Bool(*s, f.key, sp)) l.flags = *b ? l.flags | f.bit : l.flags & ~f.bit;
            if (options.sideWidth[type] >= 0) l.sideWidth = options.sideWidth[type];
            if (options.headerHeight[type] >= 0) l.headerHeight = options.headerHeight[type];
        }
        if (drawnEmblem && l.headerImage == drawnEmblem && !emblems.count(Matte(l.headerBackground))) {
            p.images.push_back(DefaultHeaderImage(kEmblemSize, Matte(l.headerBackground)));
            emblems[Matte(l.headerBackground)] = (uint32_t)p.images.size();
        }
        if (drawnEmblem && l.headerImage == drawnEmblem) l.headerImage = emblems[Matte(l.headerBackground)];
        // The look's pictures first, then the screen's own.
        if (t) applyImages(*t, path, l, true);
        if (s) {
            applyImages(*s, sp, l, false);
            if (Bool(*s, "replace_header_controls", sp).value_or(false)) l.headerControls.clear();
            EditControls(*s, "control", sp, l.controls);
            EditControls(*s, "header_control", sp, l.headerControls);
        }
        CheckPanel(s ? (const toml::node*)s : t, sp, "screen", l.controls, p.wizardWidth - l.sideWidth, area - l.headerHeight);
        CheckPanel(s ? (const toml::node*)s : t, sp, "header", l.headerControls, p.wizardWidth - l.sideWidth, l.headerHeight);
    }
    if (t) EditControls(*t, "bar_control", path, *p.barControls);
    CheckPanel(t, path, "button bar", *p.barControls, p.wizardWidth, p.barHeight);

    // Pictures that no screen shows (drawn ones every screen replaced) leave the table.
    std::vector<uint32_t> renumber(p.images.size() + 1, 0);
    std::vector<Bytes> kept;
    for (size_t i = 0; i < p.images.size(); i++) {
        bool used = false;
        for (const auto& l : p.layouts)
            used |= l && (l->sideImage == i + 1 || l->headerImage == i + 1);
        if (!used) continue;
        kept.push_back(std::move(p.images[i]));
        renumber[i + 1] = (uint32_t)kept.size();
    }
    p.images = std::move(kept);
    for (auto& l : p.layouts)
        if (l) {
            l->sideImage = l->sideImage < renumber.size() ? renumber[l->sideImage] : 0;
            l->headerImage = l->headerImage < renumber.size() ? renumber[l->headerImage] : 0;
        }

    if (useDefault) return;
    if (p.barControls->empty())
        Fail(t, path, "with default = false the button bar needs its own buttons: [[look.bar_control]] with ids 1045 "
                      "(Back), 1 (Next) and 2 (Cancel)");
    for (size_t i = 0; i < p.languages.size(); i++)
        for (uint8_t type : p.languages[i].screens)
            if (!p.layouts[type])
                Fail(t, path, std::string("with default = false every screen shown needs its own layout, but the ") +
                                  ScreenName(type) + " screen of language set " + std::to_string(i) + " has no [look." +
                                  ScreenName(type) + "]");
    if (p.preview && !p.layouts[p.preview->screen])
        Fail(t, path, std::string("the preview shows the ") + ScreenName(p.preview->screen) + " screen, which has no [look." +
                          ScreenName(p.preview->screen) + "]");
}

void Reader::EditControls(const toml::table& from, const char* key, const std::string& path,
                          std::vector<ControlSpec>& controls) const {
    size_t i = 0;
    for (const toml::table* c : Tables(from, key, path)) {
        std::string cp = Join(path, key) + "[" + std::to_string(i++) + "]";
        CheckKeys(*c, cp, {"id", "kind", "rect", "style", "ex_style", "field", "remove"});
        auto id = Int(*c, "id", cp, 0, 0xFFFF);
        if (!id) Fail(c, cp, "needs the control's id");
        auto it = std::find_if(controls.begin(), controls.end(), [&](const ControlSpec& s) { return s.id == *id; });
        if (Bool(*c, "remove", cp).value_or(false)) {
            if (c->size() > 2) Fail(c, cp, "remove = true takes no other keys than id");
            if (it == controls.end()) Fail(c, cp, "there is no control " + std::to_string(*id) + " to remove");
            controls.erase(it);
            continue;
        }
        bool added = it == controls.end();
        if (added) {
            if (!c->get("kind") || !c->get("rect")) Fail(c, cp, "a new control " + std::to_string(*id) + " needs kind and rect");
            it = controls.insert(controls.end(), ControlSpec{});
            it->id = (uint16_t)*id;
        }
        if (const toml::node* k = c->get("kind")) {
            uint16_t kind = (uint16_t)Named(k, Join(cp, "kind"), kControlKinds, std::size(kControlKinds));
            if (added || kind != it->kind) {
                it->kind = kind;
                it->style = DefaultStyle(kind);
                it->exStyle = DefaultExStyle(kind);
                it->flags = 0;
            }
        }
        if (const toml::array* r = Array(*c, "rect", cp)) {
            if (r->size() != 4) Fail(r, Join(cp, "rect"), "needs four numbers: [left, top, right, bottom]");
            int32_t* sides[4] = {&it->left, &it->top, &it->right, &it->bottom};
            for (size_t k = 0; k < 4; k++) *sides[k] = (int32_t)IntValue(r->get(k), Join(cp, "rect"), -10000, 10000);
        }
        if (auto v = Int(*c, "style", cp, 0, 0xFFFFFFFF)) it->style = (uint32_t)*v;
        if (auto v = Int(*c, "ex_style", cp, 0, 0xFFFFFFFF)) it->exStyle = (uint32_t)*v;
        if (auto v = Bool(*c, "field", cp)) it->flags = *v ? it->flags | CF_FIELD : it->flags & ~CF_FIELD;
    }
}

// Every control lies inside its panel, with a size.
void Reader::CheckPanel(const toml::node* at, const std::string& path, const char* panel,
                        const std::vector<ControlSpec>& controls, int32_t width, int32_t height) const {
    for (const ControlSpec& c : controls) {
        std::string name = "control " + std::to_string(c.id);
        if (c.left < 0 || c.top < 0 || c.right > width || c.bottom > height || c.left >= c.right || c.top >= c.bottom)
            Fail(at, path, name + " at [" + std::to_string(c.left) + ", " + std::to_string(c.top) + ", " +
                               std::to_string(c.right) + ", " + std::to_string(c.bottom) + "] does not fit the " + panel +
                               ", which is " + std::to_string(width) + " by " + std::to_string(height) + " pixels");
    }
}

PackageSpec Reader::Read(const toml::table& root) {
    CheckKeys(root, "", {"product", "source", "install_dir", "screens", "compression", "silent",
                         "silent_restart_prompt", "remove_previous", "remove_other_languages", "file_times", "follow_links",
                         "required_file", "extension_dll", "extension_data", "wizard", "background",
                         "installed_check", "options", "previous_folder", "messages", "extra_flags", "language",
                         "file", "run", "raw_block", "preview", "uninstaller", "look",
                         "shortcut", "registry", "ini", "file_edit"});
    PackageSpec p;
    SetSettings top;
    ReadSettings(root, "", top, true);
    p.flags |= top.extraSetup;
    p.flags2 |= top.extraSetup2;
    if (!top.product) Fail(nullptr, "", "the manifest needs a product name: product = \"...\"");

    if (const toml::node* n = root.get("compression")) p.compression = CompressionValue(n, "compression", false);
    struct Flag {
        const char* key;
        uint32_t bit;
    };
    for (Flag f : {Flag{"silent", SIF_SILENT}, Flag{"silent_restart_prompt", SIF_SILENT_RESTART_PROMPT},
                   Flag{"remove_previous", SIF_REMOVE_PREVIOUS}, Flag{"remove_other_languages", SIF_REMOVE_OTHER_LANGUAGES}})
        if (auto v = Bool(root, f.key, "")) p.flags = *v ? p.flags | f.bit : p.flags & ~f.bit;
    bool fileTimes = Bool(root, "file_times", "").value_or(false);
    followLinks_ = Bool(root, "follow_links", "").value_or(true);
    if (auto v = Str(root, "required_file", "")) p.requiredFile = *v;
    if (root.get("extension_dll")) p.extensionDll = FileBytes(root, "extension_dll", "");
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
    std::vector<const toml::table*> sets = Tables(root, "language", "");
    if (sets.size() > MAX_LANGUAGE_SETS) Fail(root.get("language"), "language", "at most 16 language sets");
    if (sets.empty()) sets.push_back(nullptr);
    for (size_t i = 0; i < sets.size(); i++) {
        std::string path = "language[" + std::to_string(i) + "]";
        SetSettings s = top;
        LanguageSpec l;
        l.name = "English";
        std::vector<const toml::table*> raws;
        if (const toml::table* t = sets[i]) {
            CheckKeys(*t, path, {"name", "languages", "product", "source", "install_dir", "screens", "options",
                                 "previous_folder", "messages", "extra_flags", "raw_block", "registry", "ini",
                                 "file_edit"});
            auto name = Str(*t, "name", path);
            if (!name || name->empty()) Fail(t, path, "needs a name, e.g. name = \"English\"");
            l.name = *name;
            if (name->find('#') != std::string::npos) Fail(t->get("name"), Join(path, "name"), "must not contain '#'");
            if (const toml::array* a = Array(*t, "languages", path))
                for (const auto& n : *a) l.languages.push_back((uint16_t)IntValue(&n, Join(path, "languages"), 1, 0xFFFF));
            SetSettings own;
            ReadSettings(*t, path, own, false);
            // The set's own values replace the top level's, key by key.
            if (own.product) s.product = own.product;
            if (own.installDir) s.installDir = own.installDir;
            if (own.source) s.source = own.source;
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
        LanguageSpec d = DefaultLanguage(*s.product);
        l.product = d.product;
        l.installDir = s.installDir.value_or(d.installDir);
        l.screens = s.screens.value_or(d.screens);
        l.messages = d.messages;
        for (auto& [k, v] : s.messages) SetMessage(l, k.first, k.second, v);
        for (const auto& f : kOptions) {
            auto it = s.options.find(f.name);
            if (it == s.options.end()) continue;
            if (f.second) l.flags2 = it->second ? l.flags2 | f.bit : l.flags2 & ~f.bit;
            else l.flags = (uint16_t)(it->second ? l.flags | f.bit : l.flags & ~f.bit);
        }
        l.flags |= (uint16_t)s.extraFlags;
        l.flags2 |= s.extraFlags2;
        PreviousFolder& pf = l.previousFolder;
        pf.registryRoot = (uint32_t)s.registryRoot.value_or(ROOT_LOCAL_MACHINE);
        pf.registryKey = s.previousFolder["registry_key"];
        pf.registryValue = s.previousFolder["registry_value"];
        pf.iniFile = s.previousFolder["ini_file"];
        pf.iniSection = s.previousFolder["ini_section"];
        pf.iniKey = s.previousFolder["ini_key"];
        std::string fp = path + ".previous_folder";
        if (pf.registryKey.empty() && !pf.registryValue.empty()) Fail(nullptr, fp, "registry_value needs a registry_key");
        int ini = !pf.iniFile.empty() + !pf.iniSection.empty() + !pf.iniKey.empty();
        if (ini != 0 && ini != 3) Fail(nullptr, fp, "ini_file, ini_section and ini_key go together");
        if (s.storeFolder.value_or(false)) {
            if (!pf.registryKey.empty()) l.flags |= LBF_STORE_DIR_REGISTRY;
            if (ini == 3) l.flags |= LBF_STORE_DIR_INI;
        }
        setSources_.push_back(s.source);
        setEntries_.push_back(s.entries);
        if (s.source) {
            const toml::node* at = sets[i] && sets[i]->get("source") ? sets[i]->get("source") : root.get("source");
            l.files = Folder(*s.source, at, sets[i] && sets[i]->get("source") ? path + ".source" : "source", fileTimes);
        }
        size_t r = 0;
        for (const toml::table* t : raws) {
            bool first;
            l.rawBlocks.push_back(ReadRawBlock(*t, path + ".raw_block[" + std::to_string(r++) + "]", false, &first));
        }
        p.languages.push_back(std::move(l));
    }
    ApplyFileOverrides(root, p);
    ReadShortcuts(root, p);
    ApplyEntryLists(p);
    ReadRuns(root, p);
    if (const toml::node* u = root.get("uninstaller")) ReadUninstaller(*u, p);

    size_t r = 0;
    for (const toml::table* t : Tables(root, "raw_block", "")) {
        bool first;
        RawBlock b = ReadRawBlock(*t, "raw_block[" + std::to_string(r++) + "]", true, &first);
        (first ? p.rawBlocksFirst : p.rawBlocks).push_back(std::move(b));
    }
    if (const toml::table* v = Table(root, "preview", "")) {
        CheckKeys(*v, "preview", {"screen", "language"});
        PreviewSpec pv;
        if (const toml::node* n = v->get("screen")) {
            int type = n->is_string() ? ScreenByName(**n->as_string()) : -1;
            if (type < 0) Fail(n, "preview.screen", "must be a screen name such as \"welcome\"");
            pv.screen = (uint16_t)type;
        }
        if (auto n = Int(*v, "language", "preview", 0, (int64_t)p.languages.size() - 1)) pv.language = (uint16_t)*n;
        p.preview = pv;
    }
    // Last: the default look is laid out from the finished texts and sizes.
    ReadLook(Table(root, "look", ""), p);
    return p;
}

}  // namespace manifest

PackageSpec ParseManifest(const std::string& text, const std::string& name, const fs::path& baseDir, BuildInputs* inputs) {
    toml::table root;
    try {
        root = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        throw BuildError(name + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description()));
    }
    BuildInputs unrecorded;
    return manifest::Reader(name, baseDir, inputs ? *inputs : unrecorded).Read(root);
}

PackageSpec LoadManifest(const fs::path& manifest, BuildInputs* inputs) {
    if (inputs) inputs->files.push_back(manifest);
    Bytes raw = ReadFile(manifest);
    return ParseManifest(std::string(raw.begin(), raw.end()), manifest.u8string(), manifest.parent_path(), inputs);
}

}  // namespace setupkit
