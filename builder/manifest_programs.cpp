// The programs and documents a setup runs: [[run]] tables, each naming a
// file the setup installs and when and how it is started.
#include "builder/manifest_reader.h"

namespace setupkit {
namespace manifest {

namespace {

// Turns each [[run]] table into flag bits, a framework condition and an argument string on the
// matching file entries. A table's keys and their combinations are checked first, then its file is
// looked up in every language set and each match is changed in place. Any problem ends the reading
// through Fail, which throws.
const uint32_t kRunFlags = EF_RUN_STAGE | EF_DOCUMENT | EF_WAIT | EF_DELETE_AFTER_RUN | EF_ASK_FIRST | EF_AFTER_RESTART;
const size_t kArgumentsString = 8;  // FileSpec::strings holds strings 1..9

}  // namespace

// The file lists of p.languages must be filled before this call, since a file missing from them is
// reported as not installed.
void Reader::ReadRuns(const toml::table& root, PackageSpec& p) const {
    size_t i = 0;
    for (const toml::table* t : Tables(root, "run", "")) {
        std::string path = "run[" + std::to_string(i++) + "]";
        Keys allowed = {"file", "stage", "arguments", "unless_dotnet"};
        for (const auto& s : RunSwitches()) allowed.push_back(s.name);
        CheckKeys(*t, path, allowed);
        auto name = Str(*t, "file", path);
        if (!name || name->empty()) Fail(t, path, "needs the installed file to run: file = \"...\"");
        const toml::node* stage = t->get("stage");
        if (!stage) Fail(t, path, "needs a stage: after_install, finish_screen, after_wizard or optional");
        uint32_t flags = Named(stage, Join(path, "stage"), RunStages());
        for (const auto& s : RunSwitches())
            if (Bool(*t, s.name, path).value_or(false)) flags |= s.value;
        auto arguments = PathStr(*t, "arguments", path);
        auto fail = [&](const char* key, const std::string& why) { Fail(t->get(key), Join(path, key), why); };
        if ((flags & EF_DELETE_AFTER_RUN) && !(flags & EF_WAIT))
            fail("delete_after", "needs wait = true: the file can go only once its program has ended");
        if ((flags & EF_DOCUMENT) && (flags & EF_WAIT))
            fail("wait", "a document is handed to the program that opens it, which is not waited for");
        if ((flags & EF_DOCUMENT) && arguments) fail("arguments", "a document opens without arguments");
        // The stage is a number held inside the flag word, so it is compared in multiples of its
        // unit: 1 and 2 pass here, 3 and 4 are refused.
        if ((flags & EF_AFTER_RESTART) && (flags & EF_RUN_STAGE) > 2 * EF_RUN_STAGE_UNIT)
            fail("after_restart", "is for after_install and finish_screen entries; after_wizard and optional ones "
                                  "wait for a pending restart anyway");
        uint32_t framework = 0;
        if (const toml::node* n = t->get("unless_dotnet"))
            framework = Named(n, Join(path, "unless_dotnet"), DotNetVersions());

        std::string want = *name;
        // Entry paths are compared exactly, with backslashes: "docs/readme.txt" is looked up as
        // "docs\readme.txt", and a difference in case is no match.
        std::replace(want.begin(), want.end(), '/', '\\');
        if (want.back() == '\\') fail("file", "'" + *name + "' is a folder; only files run");
        bool found = false, viewable = false;
        for (LanguageSpec& l : p.languages)
            for (FileSpec& f : l.files) {
                if (f.folder || f.path != want) continue;
                // Bits left by an earlier table show that the file is taken; without this check
                // the two tables' flags would be mixed by the |= below.
                if (f.flags & kRunFlags) fail("file", "'" + *name + "' already has a [[run]] table; a file runs at one stage");
                found = true;
                viewable |= (l.flags & LBF_VIEW_BUTTON) != 0;
                f.flags |= flags;
                // The old condition is cleared first; without unless_dotnet, framework is 0 and
                // none remains.
                f.flags2 = (f.flags2 & ~EF2_FRAMEWORK_CONDITION) | framework << EF2_FRAMEWORK_SHIFT;
                if (arguments) {
                    // Only ever grows the list, so strings already stored stay; string 8 sits at
                    // index 7.
                    f.strings.resize(std::max(f.strings.size(), kArgumentsString));
                    f.strings[kArgumentsString - 1] = *arguments;
                }
            }
        if (!found)
            fail("file", "'" + *name + "' is not a file the setup installs (a file of the source folder, or one "
                         "named by a [[file]] table)");
        // Checked after the loop because one language set with the view button is enough.
        if ((flags & EF_DOCUMENT) && (flags & EF_RUN_STAGE) == 4 * EF_RUN_STAGE_UNIT && !viewable)
            fail("stage", "an optional document opens from the finish screen's view button: set options.view_button "
                          "= true");
    }
}

}  // namespace manifest
}  // namespace setupkit
