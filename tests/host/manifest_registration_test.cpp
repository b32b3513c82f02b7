// The `register` key of [[file]] tables: the kind of component, named or
// told by the extension, and the checks that it fits the file.
#include <gtest/gtest.h>

#include "builder/manifest.h"
#include "builder/messages.h"
#include "format/layout.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Copies by iterators, so the zero bytes inside a binary image survive. Going through a C string
// would cut the text at the first one.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A DLL that exports DllRegisterServer, as far as a look at its bytes can tell.
std::string SelfRegistering() { return Text(PeWithVersion()) + std::string("DllRegisterServer\0", 18); }

// Opens with the REGEDIT4 line, the same word the error for a file that is no registry script has
// to mention.
const std::string kScript = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Hello]\r\n\"A\"=\"1\"\r\n";

// One sample for each kind the checks tell apart. grid.OCX has its extension in capitals, and
// plain.dll is the same image as tool.dll but without the DllRegisterServer name.
void WriteComponents(const TempDir& dir) {
    dir.Write("files/bin/tool.dll", SelfRegistering());
    dir.Write("files/bin/grid.OCX", SelfRegistering());
    dir.Write("files/bin/filter.ax", SelfRegistering());
    dir.Write("files/bin/plain.dll", Text(PeWithVersion()));
    dir.Write("files/types/app.tlb", "MSFT\x02\x00\x01\x00 and the rest of a library");
    dir.Write("files/types/old.olb", "SLTG and the rest of a library");
    dir.Write("files/settings.reg", kScript);
    std::string unicode = "\xFF\xFE";  // UTF-16, as regedit exports
    // Each character gets a zero byte after it, which is UTF-16 little-endian for ASCII: 'W'
    // becomes 57 00, in line with the FF FE mark before it.
    for (char c : std::string("Windows Registry Editor Version 5.00\r\n")) unicode += std::string{c, '\0'};
    dir.Write("files/unicode.reg", unicode);
    dir.Write("files/readme.txt", "Read me.\n");
}

// "setup.toml" is not a file in the folder. The text is handed over directly and the name serves
// the messages, as in "setup.toml:5"; `source` is looked up below dir.path.
PackageSpec Parse(const TempDir& dir, const std::string& toml) { return ParseManifest(toml, "setup.toml", dir.path); }

// Looks only in the first language set and compares the whole path, backslashes included. The
// result refers into `p`, which has to outlive it.
const FileSpec& Entry(const PackageSpec& p, const std::string& path) {
    for (const FileSpec& f : p.languages[0].files)
        if (f.path == path) return f;
    throw std::runtime_error("no entry " + path);
}

// `value` goes in as raw TOML, so a text needs its own quotes. `more` stands before `register` and
// moves that key down a line for each line it holds, which the expected line numbers depend on.
std::string FileTable(const std::string& path, const std::string& value, const std::string& more = "") {
    return "[[file]]\npath = \"" + path + "\"\n" + more + "register = " + value + "\n";
}

}  // namespace

// Kind 0 stands for a component that registers itself: EF_REGISTER is set, but neither of the two
// kind bits in flags2.
TEST(ManifestRegistration, TheKindIsNamedOrToldByTheExtension) {
    TempDir dir;
    WriteComponents(dir);
    struct Case {
        const char* path;
        const char* value;
        uint32_t kind;
    };
    const Case cases[] = {
        {"bin/tool.dll", "true", 0},
        {"bin/grid.OCX", "true", 0},
        {"bin/filter.ax", "true", 0},
        {"types/app.tlb", "true", EF2_TYPE_LIBRARY},
        {"types/old.olb", "true", EF2_TYPE_LIBRARY},
        {"settings.reg", "true", EF2_REGISTRY_SCRIPT},
        {"unicode.reg", "true", EF2_REGISTRY_SCRIPT},
        {"bin/tool.dll", "\"self\"", 0},
        {"types/app.tlb", "\"type_library\"", EF2_TYPE_LIBRARY},
        {"settings.reg", "\"registry_script\"", EF2_REGISTRY_SCRIPT},
        // A program or DLL may carry a type library among its resources.
        {"bin/plain.dll", "\"type_library\"", EF2_TYPE_LIBRARY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " = " + c.value);
        PackageSpec p = Parse(dir, "product = \"A\"\nsource = \"files\"\n" + FileTable(c.path, c.value));
        std::string path = c.path;
        // Manifests are written with '/', while the entries hold '\\'. Without this, Entry would
        // throw for the paths with a folder.
        std::replace(path.begin(), path.end(), '/', '\\');
        const FileSpec& f = Entry(p, path);
        EXPECT_TRUE(f.flags & EF_REGISTER);
        EXPECT_EQ(f.flags2 & (EF2_TYPE_LIBRARY | EF2_REGISTRY_SCRIPT), c.kind);
        // Guards against the key spreading from the named file to the rest of the set.
        EXPECT_FALSE(Entry(p, "readme.txt").flags & EF_REGISTER);
    }

    // A later table takes back what an earlier one set.
    PackageSpec p = Parse(dir, "product = \"A\"\nsource = \"files\"\n" + FileTable("types/app.tlb", "true") +
                                   FileTable("types/app.tlb", "false"));
    EXPECT_FALSE(Entry(p, "types\\app.tlb").flags & EF_REGISTER);
    // The whole of flags2 must be zero, so the type library bit has to go together with
    // EF_REGISTER.
    EXPECT_EQ(Entry(p, "types\\app.tlb").flags2, 0u);

    // An external file is not in the package: only its name can tell.
    p = Parse(dir, "product = \"A\"\nsource = \"files\"\n" + FileTable("extra/more.ocx", "true", "external = true\n"));
    EXPECT_TRUE(Entry(p, "extra\\more.ocx").flags & EF_REGISTER);
}

TEST(ManifestRegistration, AKindThatDoesNotFitIsAnErrorNamingKeyAndLine) {
    TempDir dir;
    WriteComponents(dir);
    struct Case {
        std::string table;
        std::vector<const char*> expected;
    };
    const std::vector<Case> cases = {
        {FileTable("readme.txt", "true"), {"setup.toml:5", "file[0].register", "readme.txt", "\"type_library\""}},
        {FileTable("bin/tool.dll", "\"dll\""), {"setup.toml:5", "file[0].register", "true", "\"self\""}},
        {FileTable("bin/tool.dll", "1"), {"setup.toml:5", "file[0].register", "false"}},
        {FileTable("readme.txt", "\"self\""), {"setup.toml:5", "file[0].register", "readme.txt", "no DLL"}},
        {FileTable("bin/plain.dll", "true"), {"setup.toml:5", "file[0].register", "plain.dll", "DllRegisterServer"}},
        {FileTable("readme.txt", "\"type_library\""), {"setup.toml:5", "file[0].register", "no type library"}},
        {FileTable("bin/tool.dll", "\"registry_script\""), {"setup.toml:5", "file[0].register", "REGEDIT4"}},
        {FileTable("bin/tool.dll", "true", "source_media = true\n"), {"setup.toml:6", "file[0].register", "source_media"}},
        {FileTable("settings.reg", "true") + FileTable("types/", "true"), {"setup.toml:8", "file[1].register", "folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        try {
            Parse(dir, "product = \"A\"\nsource = \"files\"\n" + c.table);
            ADD_FAILURE() << "accepted";
        } catch (const BuildError& e) {
            // Looking for fragments leaves the wording free to change as long as place, key and
            // reason stay in the message.
            for (const char* want : c.expected)
                EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << "gave: " << e.what();
        }
    }
}
