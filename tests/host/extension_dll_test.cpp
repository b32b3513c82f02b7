// The builder's checks of an extension DLL, on its own and through the
// manifest's extension_dll key; and the tag that binds it to its package.
#include <gtest/gtest.h>

#include "builder/extension_dll.h"
#include "builder/manifest.h"
#include "format/bytes.h"
#include "format/checksum.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The ordinals found, or the reason for refusing the DLL.
std::string Judge(const Bytes& dll) {
    try {
        std::string found;
        for (int o : CheckExtensionDll(dll)) found += (found.empty() ? "" : " ") + std::to_string(o);
        return found;
    } catch (const BuildError& e) {
        return std::string("refused: ") + e.what();
    }
}

}  // namespace

TEST(ExtensionDll, AcceptsA32BitDllThatExportsAHookOrdinal) {
    Bytes outside = PeWithExports({1, 2});
    Bytes cut = PeWithExports({1});
    cut.resize(0x60);
    PutU32(&outside[0x200 + 28], 0x9000);  // the address table's address lies in no section
    PeShape program, amd64, arm;
    program.characteristics = 0x0102;  // executable, 32-bit, no IMAGE_FILE_DLL
    amd64.machine = 0x8664;
    amd64.magic = 0x20B;
    arm.machine = 0x01C4;
    struct Case {
        const char* what;
        Bytes dll;
        std::string judged;
    };
    const Case cases[] = {
        {"all nine hooks", PeWithExports({1, 2, 3, 4, 5, 6, 7, 8, 9}), "1 2 3 4 5 6 7 8 9"},
        {"the folder check alone", PeWithExports({9}, 9), "9"},
        {"a gap in the address table", PeWithExports({3, 12}), "3"},
        {"ordinals from another numbering", PeWithExports({10, 11}, 10), "refused: it exports none of the ordinals 1 to 9"},
        {"an empty export table", PeWithExports({}), "refused: it exports none of the ordinals 1 to 9"},
        {"no export table", PeWithVersion(), "refused: it exports none of the ordinals 1 to 9"},
        {"a program", PeWithExports({1}, 1, program), "refused: it is a program, not a DLL"},
        {"a 64-bit DLL", PeWithExports({1}, 1, amd64), "refused: it is a 64-bit image (PE32+)"},
        {"another machine", PeWithExports({1}, 1, arm), "refused: it is built for machine 0x01C4"},
        {"an export table outside the file", outside, "refused: its export table lies outside"},
        {"a text", ToBytes("MZ is not enough"), "refused: it is not a Windows program or DLL (no MZ header)"},
        {"headers cut short", cut, "refused: the PE headers are cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string judged = Judge(c.dll);
        EXPECT_EQ(judged.substr(0, c.judged.size()), c.judged) << judged;
    }
}

TEST(ExtensionDll, TheManifestNamesTheKeyTheLineAndTheFile) {
    TempDir dir;
    dir.Write("files/readme.txt", "Read me.\n");
    dir.Write("hooks.dll", AsText(PeWithExports({5, 9})));
    dir.Write("program.dll", AsText(PeWithExports({})));
    const std::string head = "product = \"Hello\"\nsource = \"files\"\n";
    PackageSpec p = ParseManifest(head + "extension_dll = \"hooks.dll\"\n", "setup.toml", dir.path);
    ASSERT_TRUE(p.extensionDll);
    EXPECT_EQ(*p.extensionDll, PeWithExports({5, 9}));
    try {
        ParseManifest(head + "\nextension_dll = \"program.dll\"\n", "setup.toml", dir.path);
        ADD_FAILURE() << "a DLL without hooks was accepted";
    } catch (const BuildError& e) {
        EXPECT_NE(std::string(e.what()).find("setup.toml:4: extension_dll: 'program.dll' cannot be the extension DLL: "
                                             "it exports none of the ordinals 1 to 9"),
                  std::string::npos)
            << e.what();
    }
}

// The tag depends on the image's length and the package's identity, so an
// image moved into another package, or cut, no longer matches it.
TEST(ExtensionDll, TheTagBindsTheImageToItsPackage) {
    const uint8_t identity[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t other[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    uint32_t tag = ExtensionTag(4096, identity);
    EXPECT_EQ(tag, ExtensionTag(4096, identity));
    EXPECT_NE(tag, ExtensionTag(4095, identity));
    EXPECT_NE(tag, ExtensionTag(4096, other));
}
