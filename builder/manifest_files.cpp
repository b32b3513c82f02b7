// The manifest's files: source folders read recursively, and the [[file]]
// tables that change single entries.
#include "builder/manifest_reader.h"

#include <algorithm>
#include <sys/stat.h>

#include "builder/file_patterns.h"
#include "builder/pe_version.h"
#include "format/bytes.h"

namespace setupkit {

namespace fs = std::filesystem;

// ---- folders ---------------------------------------------------------------

namespace {

// Modification time as a FILETIME (100 ns units since 1601).
uint64_t FileTimeOf(const fs::path& p) {
#ifdef _WIN32
    // This branch reads whole seconds only, so nsec stays 0 and the resulting time ends on a full
    // second.
    struct _stat64 st;
    if (_wstat64(p.c_str(), &st) != 0) throw BuildError("cannot read the time of '" + p.u8string() + "'");
    uint64_t sec = (uint64_t)st.st_mtime, nsec = 0;
#else
    struct stat st;
    if (stat(p.c_str(), &st) != 0) throw BuildError("cannot read the time of '" + p.u8string() + "'");
    // The sub-second part is kept here; dividing it by 100 below drops what is finer than a
    // FILETIME tick, so 1550 ns counts as 15 ticks.
    uint64_t sec = (uint64_t)st.st_mtim.tv_sec, nsec = (uint64_t)st.st_mtim.tv_nsec;
#endif
    // The constant is the number of seconds between 1601 and 1970. It is added before scaling to
    // 100 ns units, so the Unix time 1 s and 500 ns gives 11644473601 * 10000000 + 5.
    return (sec + 11644473600ull) * 10000000ull + nsec / 100;
}

// State shared by one recursive walk. `inputs` and `exclude` are references, so both must outlive
// the walk, and `excluded` must have as many elements as `exclude`, because the two are indexed
// together.
struct FolderWalk {
    fs::path root;
    bool fileTimes, followLinks;
    BuildInputs& inputs;
    const std::vector<std::string>& exclude;
    std::vector<bool> excluded;  // per pattern: it left something out
};

// True when a pattern leaves out the entry at `rel` ("\" separated).
bool Excluded(FolderWalk& w, std::string rel, bool folder) {
    // `rel` is a copy, so the caller's path keeps its backslashes while the patterns see forward
    // slashes.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    bool out = false;
    // The loop does not stop at the first match: each pattern that matches must be marked, or a
    // second pattern covering the same file would be reported as leaving nothing out.
    for (size_t i = 0; i < w.exclude.size(); i++)
        if (MatchesFilePattern(w.exclude[i], rel, folder)) out = w.excluded[i] = true;
    return out;
}

// A link that leaves the source folder brings in a file from elsewhere on
// this machine: said, or refused with follow_links = false. Its target is
// an input like the folder.
void CheckLink(const fs::path& link, const FolderWalk& w) {
    std::error_code ec;
    // Resolves a chain of links to its end, so a link to a link is judged by the final target.
    fs::path target = fs::canonical(link, ec);
    if (ec || LiesInside(target, w.root)) return;  // a broken link is refused as neither file nor folder
    std::string what = "'" + link.u8string() + "' is a link to '" + target.u8string() + "', outside the source folder";
    if (!w.followLinks) throw BuildError(what + " (follow_links = false)");
    // Recording the target as well as warning keeps the input list complete, since the folder's
    // own entry does not cover a place outside it.
    w.inputs.warnings.push_back(what + "; what it points to is packed");
    (fs::is_directory(target, ec) ? w.inputs.folders : w.inputs.files).push_back(target);
}

// Depth first: `prefix` is empty for the source folder and otherwise ends in a backslash, so
// "docs\" and "a.txt" give "docs\a.txt". Entries are appended to `out` in name order, a
// subfolder's content standing where the subfolder sorts.
void Walk(const fs::path& dir, const std::string& prefix, FolderWalk& w, std::vector<FileSpec>& out) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // The listing is collected first and its error looked at after the loop, so a failure halfway
    // through stops the build instead of packing a partial folder.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) throw BuildError("cannot list folder '" + dir.u8string() + "': " + ec.message());
    // Listing order depends on the file system; the package must not.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().u8string() < b.filename().u8string(); });
    // Only a folder empty in the source is made empty; one whose files are
    // all excluded is left out.
    if (entries.empty() && !prefix.empty()) {
        // The path keeps its trailing backslash, the form in which ApplyFileOverrides looks up a
        // folder. An empty source folder itself has an empty prefix and so gets no entry.
        FileSpec f;
        f.path = prefix;
        f.folder = true;
        out.push_back(std::move(f));
        return;
    }
    for (const auto& p : entries) {
        std::string name = p.filename().u8string();
        // The name is converted before it is joined, so paths, the length check and pattern
        // matching all work on the ANSI form.
        std::string rel = prefix + ToAnsi(name, "file name '" + p.u8string() + "'");
        // The limit counts bytes of the converted path: 259 pass, 260 are refused. For a folder
        // this is checked before its backslash is added.
        if (rel.size() > 259) throw BuildError("'" + p.u8string() + "': the path below the source folder is longer than 259 characters");
        // Such names can exist where the backslash is an ordinary character. The check has to come
        // before Excluded, which would turn the backslash into a slash and match the name as if it
        // were a path.
        if (name.find('\\') != std::string::npos)
            throw BuildError("'" + p.u8string() + "': a backslash in a name would split it into folders on Windows");
        // Follows links, so a link to a folder is walked like a folder. For a broken link this is
        // false, as is the test for a regular file below, and it ends in the last branch.
        bool folder = fs::is_directory(p, ec);
        // Tested before CheckLink, so an excluded link is neither warned about nor refused. An
        // excluded folder is not entered, so a pattern matching only files inside it stays
        // unmarked.
        if (Excluded(w, rel, folder)) continue;
        if (fs::is_symlink(fs::symlink_status(p, ec))) CheckLink(p, w);
        if (folder) {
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

// Checks the folder, sets up the walk's state and returns the entries in the order Walk found
// them. `inputs` and `unused` may be null when the caller needs no record of the inputs or of
// patterns without effect.
std::vector<FileSpec> ReadFolder(const fs::path& dir, bool fileTimes, bool followLinks, BuildInputs* inputs,
                                 const std::vector<std::string>& exclude, std::vector<std::string>* unused) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw BuildError("source folder '" + dir.u8string() + "' does not exist");
    // Stands in when the caller passes no inputs: the walk holds a reference and always needs
    // something to write to. It is declared before `w` so that it outlives it.
    BuildInputs unrecorded;
    FolderWalk w{dir, fileTimes, followLinks, inputs ? *inputs : unrecorded, exclude, std::vector<bool>(exclude.size())};
    w.inputs.folders.push_back(dir);
    std::vector<FileSpec> files;
    Walk(dir, "", w, files);
    // A null `unused` ends the loop at once; otherwise the patterns are reported in the order they
    // were given.
    for (size_t i = 0; i < exclude.size() && unused; i++)
        if (!w.excluded[i]) unused->push_back(exclude[i]);
    return files;
}

// Builds a package straight from a folder, on top of the default package, whose first language set
// receives the files.
PackageSpec FolderPackage(const fs::path& dir, const std::string& product, bool silent, BuildInputs* inputs) {
    std::string name = ToAnsi(product, "product name");
    if (name.empty()) throw BuildError("the product name is empty");
    PackageSpec p = DefaultPackage(name);
    // No file times are taken, and links leading out of the folder are followed with a warning.
    p.languages[0].files = ReadFolder(dir, false, true, inputs);
    if (silent) p.flags |= SIF_SILENT;
    return p;
}

namespace manifest {

// Joins the source and its patterns with NUL characters, so that the patterns "a" and "b" do not
// give the same key as the single pattern "ab". The order of the patterns counts too.
std::string Reader::FolderKey(const std::string& source, const std::vector<std::string>& exclude) {
    std::string key = source;
    for (const std::string& pattern : exclude) key += '\0' + pattern;
    return key;
}

// Returns the entries of a source folder, reading it once per combination of source and patterns.
// The list goes to folders_ and the files' times to times_, both under the same key.
const std::vector<FileSpec>& Reader::Folder(const std::string& source, const toml::node* at, const std::string& key,
                                            bool fileTimes, const std::vector<std::string>& exclude,
                                            const toml::node* excludeAt) {
    std::string cached = FolderKey(source, exclude);
    auto it = folders_.find(cached);
    // A cached folder is not walked again, which also keeps its warnings about links and patterns
    // from being repeated.
    if (it != folders_.end()) return it->second;
    fs::path dir = base_ / fs::u8path(source);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) Fail(at, key, "folder '" + dir.u8string() + "' does not exist");
    try {
        std::vector<std::string> unused;
        // Times are always read here, even when the entries are not to carry them, because a
        // [[file]] table may ask for a single one later.
        std::vector<FileSpec> files = ReadFolder(dir, true, followLinks_, &inputs_, exclude, &unused);
        for (const std::string& pattern : unused)
            inputs_.warnings.push_back(name_ + ":" + std::to_string(excludeAt ? excludeAt->source().begin.line : 0) +
                                       ": exclude: '" + pattern + "' leaves nothing out of '" + dir.u8string() + "'");
        // Times stay aside for the [[file]] tables that ask for them.
        auto& times = times_[cached];
        for (auto& f : files) {
            if (f.fileTime) times[f.path] = *f.fileTime;
            // Cleared only after the time was copied to times_; the other order would lose it.
            if (!fileTimes) f.fileTime.reset();
        }
        return folders_[cached] = std::move(files);
    } catch (const BuildError& e) {
        // Errors from the walk know nothing of the manifest, so they are raised again with the
        // node and key that named the folder.
        Fail(at, key, e.what());
    }
}

// Each [[file]] table is read completely first, then applied to every language set. Tables are
// applied in order, so a later one naming the same path changes what an earlier one left.
void Reader::ApplyFileOverrides(const toml::table& root, PackageSpec& p) const {
    static const char* const kNotForFolders[] = {"compression", "read_only", "file_times", "in_use", "register",
                                                 "check_version", "check_language", "external", "source_media",
                                                 "shared_dll", "screen_saver", "only_if_absent", "download"};
    size_t i = 0;
    for (const toml::table* t : Tables(root, "file", "")) {
        std::string path = "file[" + std::to_string(i++) + "]";
        Keys allowed = {"path", "compression", "os", "read_only", "file_times", "target", "target_path", "in_use", "register"};
        for (const auto& f : EntrySwitches()) allowed.push_back(f.name);
        CheckKeys(*t, path, allowed);
        auto name = Str(*t, "path", path);
        if (!name || name->empty()) Fail(t, path, "needs a path");
        std::string want = *name;
        // Entries are stored with backslashes, so "docs/a.txt" is looked up as "docs\a.txt".
        // Messages keep using *name, the spelling in the manifest.
        std::replace(want.begin(), want.end(), '/', '\\');
        // The empty path was refused above, so back() has a character to read.
        bool folder = want.back() == '\\';
        if (folder)
            for (const char* k : kNotForFolders)
                if (t->get(k)) Fail(t->get(k), Join(path, k), "does not apply to a folder (its path ends in a slash)");

        // An empty optional means the key was not given, and the entry's own value then stays.
        std::optional<uint32_t> os, target, inUse, registerKind;
        if (const toml::array* a = Array(*t, "os", path)) {
            // Starts at zero to collect the listed systems; an empty list leaves it at zero and is
            // refused below.
            os = 0;
            for (const auto& n : *a) *os |= Named(&n, Join(path, "os"), Systems());
            if (!*os) Fail(a, Join(path, "os"), "needs at least one system");
        }
        if (const toml::node* n = t->get("target")) target = Named(n, Join(path, "target"), TargetFolders());
        auto targetPath = PathStr(*t, "target_path", path);
        if (targetPath) {
            const toml::node* n = t->get("target_path");
            if (target) Fail(n, Join(path, "target_path"), "replaces target; give only one of them");
            if (targetPath->empty()) Fail(n, Join(path, "target_path"), "must not be empty");
            // This target goes with the text stored in the entry's last string further down; the
            // two have to be set together.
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
                // Only a switch set to true counts: `external = false` does not excuse a missing
                // file.
                if (*b && (f.value & (EF_EXTERNAL | EF_SOURCE_MEDIA))) outside = true;
            }
        auto readOnly = Bool(*t, "read_only", path);
        auto fileTimes = Bool(*t, "file_times", path);
        // The key blamed if no version can be read. It falls back to `path` because the entry may
        // have got its check flag elsewhere than in this table.
        const char* versionKey = t->get("check_version") ? "check_version" : t->get("check_language") ? "check_language" : "path";

        bool found = false;
        for (size_t s = 0; s < p.languages.size(); s++) {
            auto& files = p.languages[s].files;
            // Folder and file entries are told apart by the flag as well as by the path, and the
            // path must match exactly, upper and lower case included.
            auto it = std::find_if(files.begin(), files.end(),
                                   [&](const FileSpec& f) { return f.folder == folder && f.path == want; });
            if (it != files.end()) {
                found = true;
            } else if (folder || outside) {
                // Folders and external files need no counterpart in the source, so a set that
                // lacks the entry gets a new one at its end.
                FileSpec added;
                added.path = want;
                added.folder = folder;
                it = files.insert(files.end(), std::move(added));
            } else {
                // A set without the file is skipped; this is an error only if no set has it, which
                // `found` decides after the loop.
                continue;
            }
            FileSpec& f = *it;
            if (compression) f.compression = compression;
            // The given systems replace the old ones, so the mask is cleared first; a plain OR
            // could only add systems.
            if (os) f.flags = (f.flags & ~EF_OS_MASK) | *os;
            for (auto [bit, on] : switches) f.flags = on ? f.flags | bit : f.flags & ~bit;
            if (readOnly) f.flags2 = *readOnly ? f.flags2 | EF2_READ_ONLY : f.flags2 & ~EF2_READ_ONLY;
            if (inUse) f.flags2 = (f.flags2 & ~EF2_IN_USE_POLICY) | *inUse;
            if (registerKind) ApplyRegister(t->get("register"), Join(path, "register"), *registerKind, f);
            if (target) {
                f.targetFolder = *target;
                if (targetPath) {
                    // The strings must be at their full count before back() is used, or the path
                    // would land in another slot.
                    f.strings.resize(FE_STRING_COUNT);
                    f.strings.back() = *targetPath;
                }
            }
            if (fileTimes && !*fileTimes) f.fileTime.reset();
            if (fileTimes && *fileTimes) {
                // The time comes from what Folder put aside for this set; a file that was not read
                // from the source folder has none.
                f.fileTime = SourceTime(s, want);
                if (!f.fileTime)
                    Fail(t->get("file_times"), Join(path, "file_times"), "'" + *name + "' is not in the source folder, so it has no time");
            }
            // Runs after the switches are applied, so it sees the entry's final flags. A version
            // that is already present is kept.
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

}  // namespace manifest
}  // namespace setupkit
