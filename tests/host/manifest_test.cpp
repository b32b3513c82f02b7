// The TOML manifest: what it sets, and the errors for what it gets wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "builder/image.h"
#include "builder/manifest.h"
#include "builder/messages.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// A source folder with a few files, below `dir`.
void WriteSource(const TempDir& dir) {
    dir.Write("files/readme.txt", "Read me.\n");
    // 5000 equal bytes are easy to compare in full when a test checks that the file's data was
    // read.
    dir.Write("files/bin/tool.exe", std::string(5000, 't'));
    // `empty` holds a folder and `deeper` holds nothing, so the two show which folders of a tree
    // get an entry of their own.
    fs::create_directories(dir.path / "files" / "empty" / "deeper");
}

// The text is passed in directly and "setup.toml" is only the name shown in messages. Relative
// paths in the manifest start at dir.path, not at the working directory of the test.
PackageSpec Parse(const TempDir& dir, const std::string& toml) {
    return ParseManifest(toml, "setup.toml", dir.path);
}

}  // namespace

// Only the product name is required; `source` is there to have files to look at. The values
// checked here are what a manifest gets for each key it leaves out.
TEST(Manifest, TheSmallestManifestGivesTheDefaults) {
    TempDir dir;
    WriteSource(dir);
    PackageSpec p = Parse(dir, "product = \"Hello\"\nsource = \"files\"\n");
    ASSERT_EQ(p.languages.size(), 1u);
    const LanguageSpec& l = p.languages[0];
    EXPECT_EQ(l.name, "English");
    EXPECT_TRUE(l.languages.empty());
    // Built from the product name, so a changed product moves the default folder too.
    EXPECT_EQ(l.installDir, "#Program Files#\\Hello");
    // These are the numbers of welcome, directory, installing and finish. The licence screen,
    // number 2, is not among the defaults.
    EXPECT_EQ(l.screens, (std::vector<uint8_t>{0, 3, 5, 6}));
    EXPECT_EQ(l.messages, DefaultMessages("Hello"));
    EXPECT_EQ(p.compression, Compression::Zlib);
    EXPECT_EQ(p.font.face, "Tahoma");
    // Sorted walk; the empty folder becomes a folder entry, its parent none.
    std::vector<std::string> paths;
    // The suffix makes folder entries visible in the comparison, so a folder taken for an empty
    // file would fail it.
    for (const auto& f : l.files) paths.push_back(f.path + (f.folder ? " (folder)" : ""));
    EXPECT_EQ(paths, (std::vector<std::string>{"bin\\tool.exe", "empty\\deeper\\ (folder)", "readme.txt"}));
    // Times stay out unless asked for, or two checkouts of the same files would give different
    // packages.
    EXPECT_FALSE(l.files[0].fileTime);
    EXPECT_EQ(l.files[0].data, Bytes(5000, 't'));
}

// Sets many parts at once, so that the two language sets can be compared: what stands at the top
// reaches both, and what a [[language]] says for itself wins over it.
TEST(Manifest, EveryPartReachesTheDescription) {
    TempDir dir;
    WriteSource(dir);
    dir.Write("other/readme.txt", "Lies mich.\n");
    // Holds a byte order mark, CRLF line ends and a euro sign, three things that must look
    // different once the text is in the message table.
    dir.Write("licence.txt", "\xEF\xBB\xBFLine one\r\nLine two \xE2\x82\xAC\r\n");
    dir.Write("bg.bmp", Bmp(4, 3));
    Bytes hooks = PeWithExports({1, 9});
    dir.Write("ext.dll", std::string(hooks.begin(), hooks.end()));
    dir.Write("raw.bin", "raw bytes");
    // The [[file]] table names bin/tool.exe, which the Deutsch set does not have because its
    // source is `other`. That is accepted, as the English set has the file; a path found in no set
    // is an error.
    PackageSpec p = Parse(dir, R"(
product = "Hello"
source = "files"
screens = ["welcome", "licence", "directory", "installing", "finish"]
compression = "bzip2"
silent = true
required_file = "#Windows#\\notepad.exe"
extension_dll = "ext.dll"

[wizard]
font = "Tahoma"
width = 500
bar_colour = "#102030"
visual_styles = false

[background]
fullscreen = true
gradient_to = "#000080"
image_mode = "stretch"
[[background.image]]
file = "bg.bmp"

[installed_check]
root = "HKLM"
key = "Software\\Hello"

[options]
view_button = true
change_folder = false
title_in_caption = true

[previous_folder]
registry_root = "HKLM_OR_HKCU"
registry_key = "Software\\Hello"
registry_value = "Dir"
store = true

[messages.general]
31 = "Broken: Grüße"
[messages.licence]
licence = { file = "licence.txt" }

[extra_flags]
setup = 0x01000000

[[language]]
name = "English"
languages = [0x0409, 0x0809]
[language.messages.buttons]
next = "Onward >"
[language.messages.uninstall]
confirm = "Take Hello away?"

[[language]]
name = "Deutsch"
languages = [0x0407]
product = "Hallo"
source = "other"
screens = ["language", "welcome"]
[language.options]
view_button = false
[[language.raw_block]]
id = 0x1441
hex = "01 02 ff"
compression = "zlib"

[[file]]
path = "bin/tool.exe"
compression = "zlib"
os = ["winxp", "vista"]
read_only = true

[[raw_block]]
id = 0x1234
file = "raw.bin"
at = "start"
flags = 0

[preview]
screen = "directory"
language = 1
)");
    // The bit from extra_flags is added to those the named keys set and replaces none of them.
    EXPECT_EQ(p.flags, SIF_SILENT | SIF_FULLSCREEN | SIF_GRADIENT | SIF_STRETCH_IMAGE | 0x01000000u);
    EXPECT_EQ(p.flags2, (uint32_t)SIF2_BAR_SEPARATOR);
    EXPECT_EQ(p.font.face, "Tahoma");
    EXPECT_EQ(p.wizardWidth, 500);
    // Windows keeps colours as 0x00BBGGRR, so red and blue change places: #102030 has red 10,
    // green 20 and blue 30 and becomes 0x00302010.
    EXPECT_EQ(p.barColour, 0x00302010u);
    EXPECT_EQ(p.gradientEndColour, 0x00800000u);
    ASSERT_EQ(p.backgrounds.size(), 1u);
    EXPECT_EQ(p.backgrounds[0].width, 4);
    EXPECT_EQ(p.backgrounds[0].height, 3);
    // The image is stored in a new encoding, so the pixels are compared and not the bytes of the
    // file.
    EXPECT_EQ(DecodeImage(p.backgrounds[0].image).rgba, DecodeImage(ToBytes(Bmp(4, 3))).rgba);  // re-encoded
    // The value of HKEY_LOCAL_MACHINE in the Windows headers.
    EXPECT_EQ(p.checkRoot, 0x80000002u);
    EXPECT_EQ(p.requiredFile, "#Windows#\\notepad.exe");
    EXPECT_EQ(*p.extensionDll, PeWithExports({1, 9}));
    ASSERT_EQ(p.rawBlocksFirst.size(), 1u);
    EXPECT_EQ(p.rawBlocksFirst[0].data, ToBytes("raw bytes"));
    // A written 0 differs from a key left out, which is why the field is optional: here it must
    // hold a value, and that value is 0.
    EXPECT_EQ(p.rawBlocksFirst[0].flags, std::optional<uint16_t>(0));
    ASSERT_TRUE(p.preview);
    // The screen is kept by its number, 3 for directory, and the language by its place in the list
    // counted from 0, so 1 is Deutsch.
    EXPECT_EQ(p.preview->screen, 3);
    EXPECT_EQ(p.preview->language, 1);

    ASSERT_EQ(p.languages.size(), 2u);
    const LanguageSpec &en = p.languages[0], &de = p.languages[1];
    EXPECT_EQ(en.languages, (std::vector<uint16_t>{0x0409, 0x0809}));
    EXPECT_EQ(en.screens, (std::vector<uint8_t>{0, 2, 3, 5, 6}));
    // Compared as a whole, so a bit that nobody asked for fails as well. The bit for storing the
    // folder comes from `store = true` in [previous_folder].
    EXPECT_EQ(en.flags, LBF_VIEW_BUTTON | LBF_APPEND_PRODUCT_NAME | LBF_STORE_DIR_REGISTRY);
    EXPECT_EQ(en.flags2, LBF2_TITLE_IN_CAPTION);
    EXPECT_EQ(en.previousFolder.registryRoot, (uint32_t)ROOT_MACHINE_OR_USER);
    EXPECT_EQ(en.previousFolder.registryValue, "Dir");
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the 'e' would be read as part of \xDF. The key 31 in [messages.general] is used as
    // the index in group 7.
    EXPECT_EQ(en.messages[7][31], "Broken: Gr\xFC\xDF" "e");
    // The byte order mark is gone, CRLF has become a single line feed and the euro sign is 0x80 in
    // Windows-1252.
    EXPECT_EQ(en.messages[2][3], "Line one\nLine two \x80\n");
    EXPECT_EQ(en.messages[8][1], "Onward >");
    // The button text was changed inside the English set only, so the other set keeps the default.
    EXPECT_EQ(de.messages[8][1], "&Next >");
    EXPECT_EQ(de.product, "Hallo");
    // Default texts are filled with the set's own product, Hallo, and not with the one at the top.
    EXPECT_EQ(de.messages[7][0], "Hallo Setup");
    // The uninstaller's texts: the set's own product, and a set's own text.
    EXPECT_EQ(en.uninstallTexts[UT_CONFIRM], "Take Hello away?");
    EXPECT_EQ(en.uninstallTexts[UT_CAPTION], "Hello Uninstall");
    EXPECT_EQ(de.uninstallTexts[UT_CONFIRM], "Remove Hallo and all of its components?");
    // The list has its full length though the manifest gives this set no uninstall text, so it can
    // be indexed by any UT_ value.
    EXPECT_EQ(de.uninstallTexts.size(), (size_t)UT_COUNT);
    EXPECT_EQ(de.installDir, "#Program Files#\\Hallo");
    // A set's own list replaces the shared one altogether: language is 13 and welcome is 0, in the
    // order written.
    EXPECT_EQ(de.screens, (std::vector<uint8_t>{13, 0}));
    // `view_button = false` in the set takes back the shared true, while the shared store setting
    // still applies.
    EXPECT_EQ(de.flags, LBF_APPEND_PRODUCT_NAME | LBF_STORE_DIR_REGISTRY);
    // The set's source replaces the shared folder and is not added to it, so only other/readme.txt
    // is in.
    ASSERT_EQ(de.files.size(), 1u);
    EXPECT_EQ(de.files[0].data, ToBytes("Lies mich.\n"));
    ASSERT_EQ(de.rawBlocks.size(), 1u);
    // Spaces between the hex pairs are skipped: "01 02 ff" is three bytes.
    EXPECT_EQ(de.rawBlocks[0].data, (Bytes{1, 2, 0xFF}));
    EXPECT_EQ(de.rawBlocks[0].compression, Compression::Zlib);

    const FileSpec& tool = en.files[0];
    // The entry is taken by its place in the sorted walk. If the order changes, this stops the
    // test before the wrong entry is checked.
    ASSERT_EQ(tool.path, "bin\\tool.exe");
    EXPECT_EQ(tool.compression, Compression::Zlib);
    // An `os` list replaces OS_ALL instead of adding to it.
    EXPECT_EQ(tool.flags, OS_WINXP | OS_VISTA);
    EXPECT_EQ(tool.flags2, EF2_READ_ONLY);
    EXPECT_FALSE(en.files[2].compression);  // the package's choice, bzip2
    // Shows that the values set here also fit together as a package and not just one by one.
    EXPECT_NO_THROW(BuildPackage(p));
}

// No common head is put in front of these manifests, so the line numbers count from the start of
// each text. Unknown keys are answered with the nearest known one, and wrong values with what
// would be allowed.
TEST(Manifest, MistakesNameTheKeyAndLine) {
    struct Case {
        const char* toml;
        std::vector<const char*> expected;  // all must appear in the message
    };
    // Several cases sit just past a limit: 0x10000 is one more than the 65535 a language id can
    // hold, and with a single language set the preview may only be 0, hence "0 to 0". The title
    // with CE A9 is valid UTF-8 for U+03A9, a letter Windows-1252 does not have, so the message
    // gives its code. The unclosed list shows that plain TOML syntax errors arrive as BuildError
    // with a line too.
    const Case cases[] = {
        {"product = \"A\"\nprodcut = \"B\"\n", {"setup.toml:2", "unknown key 'prodcut'", "did you mean 'product'"}},
        {"product = \"A\"\n[[language]]\nname = \"E\"\n[language.mesages.general]\n0 = \"x\"\n",
         {"unknown key 'language[0].mesages'", "'messages'"}},
        {"product = \"A\"\n[wizard]\nfont = \"Comic Sans\"\n", {"setup.toml:3", "wizard.font", "Tahoma"}},
        {"product = \"A\"\nscreens = \"welcome\"\n", {"setup.toml:2", "screens", "list"}},
        {"product = \"A\"\nscreens = [\"welcome\", \"wellcome\"]\n", {"screens", "directory"}},
        {"product = \"A\"\ncompression = \"lzma\"\n", {"setup.toml:2", "compression", "bzip2"}},
        {"product = \"A\"\ncompression = \"lzma\"\n", {"setup.toml:2", "compression", "store"}},
        {"source = \"files\"\n", {"needs a product name"}},
        {"product = \"\"\n", {"product", "empty"}},
        {"product = \"A\"\nsource = \"nowhere\"\n", {"setup.toml:2", "source", "nowhere", "does not exist"}},
        {"product = \"A\"\n[messages.general]\ncaptoin = \"x\"\n", {"setup.toml:3", "messages.general.captoin"}},
        {"product = \"A\"\n[messages.generals]\n0 = \"x\"\n", {"messages.generals", "unknown message group"}},
        {"product = \"A\"\n[messages.confirmation]\nfolder = \"to %d\"\n", {"messages.confirmation.folder", "%s"}},
        {"product = \"A\"\n[messages.uninstall]\nkept_folders = \"in %d\"\n", {"messages.uninstall.kept_folders", "%s"}},
        {"product = \"A\"\n[messages.uninstall]\n8 = \"x\"\n", {"setup.toml:3", "unknown message 'messages.uninstall.8'"}},
        {"product = \"A\"\n[messages.licence]\nlicence = { file = \"gone.txt\" }\n",
         {"setup.toml:3", "messages.licence.licence.file", "gone.txt", "does not exist"}},
        {"product = \"A\"\n[messages.welcome]\ntitle = \"\xCE\xA9mega\"\n", {"messages.welcome.title", "U+03A9"}},
        {"product = \"A\"\n[[raw_block]]\nhex = \"00\"\n", {"raw_block[0]", "needs an id"}},
        {"product = \"A\"\n[[raw_block]]\nid = 1\nhex = \"0\"\n", {"raw_block[0].hex", "pairs"}},
        {"product = \"A\"\n[[raw_block]]\nid = 1\nhex = \"00\"\nfile = \"x\"\n", {"raw_block[0]", "either file or hex"}},
        {"product = \"A\"\n[[raw_block]]\nid = 70000\nhex = \"00\"\n", {"raw_block[0].id", "70000"}},
        {"product = \"A\"\n[background]\ncolour = \"blue\"\n", {"setup.toml:3", "background.colour", "#RRGGBB"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"missing.txt\"\n", {"file[0].path", "missing.txt"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\nos = [\"win31\"]\n", {"file[0].os", "vista"}},
        {"product = \"A\"\n[[language]]\nlanguages = [0x0409]\n", {"language[0]", "needs a name"}},
        {"product = \"A\"\n[[language]]\nname = \"E\"\nlanguages = [0x10000]\n", {"language[0].languages", "65535"}},
        {"product = \"A\"\n[previous_folder]\nregistry_root = \"HKXX\"\n", {"previous_folder.registry_root", "HKLM"}},
        {"product = \"A\"\n[previous_folder]\nini_file = \"a.ini\"\n", {"previous_folder", "ini_section"}},
        {"product = \"A\"\n[installed_check]\nroot = \"HKLM\"\n", {"installed_check", "root and key"}},
        {"product = \"A\"\n[preview]\nlanguage = 1\n", {"preview.language", "0 to 0"}},
        {"product = \"A\"\nsilent = \"yes\"\n", {"setup.toml:2", "silent", "true or false"}},
        {"product = \"A\"\n[extra_flags]\nsetup = 1\n[[language]]\nname = \"E\"\n[language.extra_flags]\nsetup = 1\n",
         {"language[0].extra_flags.setup"}},
        {"product = \"A\"\n[background]\n[[background.image]]\nfile = \"files/readme.txt\"\n",
         {"background.image[0].file", "BMP"}},
        {"product = \"A\"\nname = [1,\n", {"setup.toml:2"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\ntarget = \"windoze\"\n",
         {"setup.toml:5", "file[0].target", "system", "my_documents"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\ntarget = \"temp\"\ntarget_path = \"x\"\n",
         {"file[0].target_path", "only one"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\ntarget_path = \"\"\n",
         {"file[0].target_path", "empty"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\nin_use = \"later\"\n",
         {"file[0].in_use", "restart, rename, forbidden"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\nregister = true\n",
         {"file[0].register", "type_library"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\ncheck_version = true\n",
         {"setup.toml:5", "file[0].check_version", "readme.txt", "no MZ header"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\nexternall = true\n",
         {"file[0].externall", "did you mean 'external'"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"empty/deeper/\"\nread_only = true\n",
         {"file[0].read_only", "folder"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"a.ini\"\nexternal = true\nfile_times = true\n",
         {"file[0].file_times", "not in the source folder"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"readme.txt\"\nos = []\n", {"file[0].os", "at least one"}},
        {"product = \"A\"\nuninstaller = 5\n", {"setup.toml:2", "uninstaller", "table"}},
        {"product = \"A\"\n[uninstaller]\nprogram = \"files/readme.txt\"\n", {"setup.toml:3", "uninstaller.program", "MZ"}},
        {"product = \"A\"\n[uninstaller]\nprogram = \"gone.exe\"\n", {"uninstaller.program", "gone.exe"}},
        {"product = \"A\"\n[uninstaller]\nname = \"bin/un.exe\"\n", {"uninstaller.name", "without folders"}},
        {"product = \"A\"\n[uninstaller]\noptions = [1, 2]\n", {"uninstaller.options", "three"}},
        {"product = \"A\"\n[uninstaller]\noptions = [1, 2, -3]\n", {"uninstaller.options", "-3"}},
        {"product = \"A\"\n[uninstaller]\nremove_keys = [\"Software\\\\X\"]\n", {"uninstaller.remove_keys", "HKCU"}},
        {"product = \"A\"\n[uninstaller]\nremove_keys = [\"HKCU\\\\\"]\n", {"uninstaller.remove_keys", "HKLM"}},
        {"product = \"A\"\n[uninstaller]\nentri = true\n", {"unknown key 'uninstaller.entri'", "'entry'"}},
        {"product = \"A\"\n[uninstaller]\nlog = \"inside\"\n", {"setup.toml:3", "uninstaller.log", "appended, beside"}},
        {"product = \"A\"\n[uninstaller]\nlog = true\n", {"uninstaller.log", "appended, beside"}},
        {"product = \"A\"\nversion = 2\n", {"setup.toml:2", "version", "text"}},
        {"product = \"A\"\nuninstall_entry = true\n", {"uninstall_entry", "table"}},
        {"product = \"A\"\n[uninstall_entry]\nhelp_lnk = \"x\"\n", {"unknown key 'uninstall_entry.help_lnk'", "'help_link'"}},
        {"product = \"A\"\n[uninstall_entry]\nno_repair = 1\n", {"uninstall_entry.no_repair", "true or false"}},
        {"product = \"A\"\ndownload_base = \"ftp://example.com/\"\n", {"setup.toml:2", "download_base", "https://"}},
        {"product = \"A\"\nsource = \"files\"\n[[file]]\npath = \"empty/deeper/\"\ndownload = true\n",
         {"file[0].download", "folder"}},
    };
    TempDir dir;
    // Needed by the cases that name a real file, so that they fail for the mistake meant and not
    // for a missing source.
    WriteSource(dir);
    for (const Case& c : cases) {
        try {
            Parse(dir, c.toml);
            // Does not leave the loop, so every accepted manifest is listed in one run.
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const BuildError& e) {
            // All fragments are looked for in one message; a case with the right key but the wrong
            // reason still fails.
            for (const char* want : c.expected)
                EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << c.toml << "\ngave: " << e.what();
        }
    }
}

// A device or pipe would be read without end (or opened for ever), a file
// larger than a setup can hold read in vain: each is refused by name.
TEST(Manifest, InputsAreRegularFilesASetupCanHold) {
    TempDir dir;
    WriteSource(dir);
    // Opening a pipe for reading waits until somebody writes. If the type were not checked before
    // the open, this test would hang instead of failing.
    ASSERT_EQ(mkfifo((dir.path / "pipe.txt").c_str(), 0600), 0);
    { std::ofstream(dir.path / "huge.png"); }
    // 5 << 30 is 5368709120 bytes, above the 4 GiB limit and the very number the message has to
    // show.
    fs::resize_file(dir.path / "huge.png", 5ull << 30);  // sparse: nothing is written
    struct Case {
        std::string toml;
        std::vector<std::string> expected;
    };
    const std::string device = "is not a regular file";
    // Goes through different keys that read a file, so that none has a way round the check.
    // Absolute paths are expected in the message as written, while for the relative ones only the
    // end is compared, because the temporary folder before it changes from run to run.
    const Case cases[] = {
        {"[messages.licence]\nlicence = { file = \"/dev/zero\" }\n", {"setup.toml:3", "messages.licence.licence.file", "'/dev/zero'", device}},
        {"[messages.information]\ninformation = { file = \"pipe.txt\" }\n", {"messages.information.information.file", "pipe.txt'", device}},
        {"[look]\nside_image = \"/dev/urandom\"\n", {"setup.toml:3", "look.side_image", "'/dev/urandom'", device}},
        {"[look]\nheader_image = \"huge.png\"\n", {"look.header_image", "huge.png' is 5368709120 bytes", "4 GiB"}},
        {"extension_data = \"/dev/zero\"\n", {"extension_data", "'/dev/zero'", device}},
        {"[[raw_block]]\nid = 1\nfile = \"/dev/zero\"\n", {"raw_block[0].file", "'/dev/zero'", device}},
        {"[uninstaller]\nprogram = \"/dev/zero\"\n", {"uninstaller.program", "'/dev/zero'", device}},
        {"[background]\n[[background.image]]\nfile = \"huge.png\"\n", {"background.image[0].file", "4 GiB"}},
    };
    for (const Case& c : cases) {
        try {
            Parse(dir, "product = \"A\"\n" + c.toml);
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const BuildError& e) {
            for (const auto& want : c.expected)
                EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << c.toml << "\ngave: " << e.what();
        }
    }
}

TEST(Manifest, FileTablesSetEveryEntrySetting) {
    TempDir dir;
    WriteSource(dir);
    // Pointer and length are given together because the image contains zero bytes, at which a
    // plain C string would end.
    dir.Write("files/bin/tool.dll", std::string((const char*)PeWithVersion().data(), PeWithVersion().size()));
    dir.Write("files/x.ttf", "font");
    dir.Write("un.exe", "MZ uninstaller");
    utimbuf old{1000000000, 1000000000};
    // Has to come after the file is written, since writing sets the time anew. The access time is
    // set along with it but is not checked.
    utime((dir.path / "files" / "bin" / "tool.dll").c_str(), &old);
    PackageSpec p = Parse(dir, R"(
product = "Hello"
source = "files"
[[file]]
path = "bin/tool.dll"
target = "system"
check_version = true
check_language = true
in_use = "rename"
register = "type_library"
shared_dll = true
file_times = true
[[file]]
path = "readme.txt"
target_path = "#CommonFiles#\\Hello"
only_if_absent = true
no_uninstall = true
in_use = "forbidden"
plain_cancel = true
screen_saver = true
[[file]]
path = "x.ttf"
target = "fonts"
os = ["winxp", "vista"]
[[file]]
path = "setup.ini"
external = true
[[file]]
path = "docs/manual.pdf"
source_media = true
[[file]]
path = "logs/"
[[file]]
path = "empty/deeper/"
no_uninstall = true
[uninstaller]
program = "un.exe"
name = "remove.exe"
all_users = true
keep = true
options = [1, 2, 3]
remove_keys = ["HKCU\\Software\\Hello", "HKEY_LOCAL_MACHINE\\Software\\Hello"]
)");
    const LanguageSpec& l = p.languages[0];
    // Returns a reference and so cannot use ASSERT, which needs a void function. A missing path is
    // recorded as a failure and the first entry is returned so that the test can go on.
    auto find = [&](const std::string& path) -> const FileSpec& {
        for (const auto& f : l.files)
            if (f.path == path) return f;
        ADD_FAILURE() << path << " is missing";
        return l.files[0];
    };
    const FileSpec& tool = find("bin\\tool.dll");
    EXPECT_EQ(tool.targetFolder, (uint32_t)TARGET_SYSTEM);
    // One bit for each key of the table on top of OS_ALL; the exact comparison shows that none
    // sets a second one here.
    EXPECT_EQ(tool.flags, OS_ALL | EF_CHECK_VERSION | EF_CHECK_LANGUAGE | EF_REGISTER | EF_SHARED_DLL);
    // flags2 holds both the in_use choice and the kind of component, so setting one must leave the
    // other alone.
    EXPECT_EQ(tool.flags2, IN_USE_RENAME_ASIDE | EF2_TYPE_LIBRARY);
    ASSERT_TRUE(tool.version);
    // The major number is in the high word and the minor in the low one, so 0x00010002 is version
    // 1.2.
    EXPECT_EQ(tool.version->fileMS, 0x00010002u);
    EXPECT_EQ(tool.version->language, 0x0409);
    // A Windows file time counts units of 100 ns from 1601. The 11644473600 seconds between 1601
    // and 1970 are added first and the sum is multiplied by ten million, which gives
    // 126444736000000000 here.
    EXPECT_EQ(tool.fileTime, std::optional<uint64_t>((1000000000ull + 11644473600ull) * 10000000ull));

    const FileSpec& readme = find("readme.txt");
    // A free path has no number of its own: the field says TARGET_STRING9 and the path goes into
    // the last text, so the list must have its full length.
    EXPECT_EQ(readme.targetFolder, (uint32_t)TARGET_STRING9);
    ASSERT_EQ(readme.strings.size(), (size_t)FE_STRING_COUNT);
    EXPECT_EQ(readme.strings.back(), "#CommonFiles#\\Hello");
    EXPECT_EQ(readme.flags, OS_ALL | EF_ONLY_IF_ABSENT | EF_NO_UNINSTALL | EF_PLAIN_CANCEL | EF_SCREEN_SAVER);
    EXPECT_EQ(readme.flags2, (uint32_t)IN_USE_FORBIDDEN);
    // file_times was set in the table of tool.dll only and must not reach other entries.
    EXPECT_FALSE(readme.fileTime);

    EXPECT_EQ(find("x.ttf").targetFolder, (uint32_t)TARGET_FONTS);
    EXPECT_EQ(find("x.ttf").flags, OS_WINXP | OS_VISTA);
    // Files beside the setup program need no source file; folders are made.
    EXPECT_EQ(find("setup.ini").flags, OS_ALL | EF_EXTERNAL);
    EXPECT_TRUE(find("setup.ini").data.empty());
    EXPECT_EQ(find("docs\\manual.pdf").flags, OS_ALL | EF_SOURCE_MEDIA);
    EXPECT_TRUE(find("logs\\").folder);
    // The walk had already found this empty folder. The table changes that entry, keeping OS_ALL,
    // and adds no second one, or the count below would be nine.
    EXPECT_EQ(find("empty\\deeper\\").flags, OS_ALL | EF_NO_UNINSTALL);
    EXPECT_EQ(l.files.size(), 8u);  // readme, tool.exe, tool.dll, x.ttf, the empty folder and the three added

    ASSERT_TRUE(p.uninstaller);
    EXPECT_EQ(p.uninstaller->program, ToBytes("MZ uninstaller"));
    EXPECT_EQ(p.uninstaller->name, "remove.exe");
    EXPECT_EQ(p.uninstaller->options, (std::array<uint32_t, 3>{1, 2, 3}));
    ASSERT_EQ(p.uninstaller->keys.size(), 2u);
    // Short and long root names are both understood: HKCU gives 0x80000001 and HKEY_LOCAL_MACHINE
    // gives 0x80000002. The root is cut off the key, which starts without a backslash.
    EXPECT_EQ(p.uninstaller->keys[0].root, 0x80000001u);
    EXPECT_EQ(p.uninstaller->keys[0].key, "Software\\Hello");
    EXPECT_EQ(p.uninstaller->keys[1].root, 0x80000002u);
    // Masked to the three bits that concern the uninstaller, as the set also carries default
    // flags. all_users asks for the machine-wide entry in addition to the plain one.
    EXPECT_EQ(l.flags & (LBF_UNINSTALL_ENTRY | LBF_MACHINE_UNINSTALL_ENTRY | LBF_KEEP_UNINSTALLER),
              LBF_UNINSTALL_ENTRY | LBF_MACHINE_UNINSTALL_ENTRY | LBF_KEEP_UNINSTALLER);
    EXPECT_NO_THROW(BuildPackage(p));
}

// download = true keeps a file's data out of the package; its address is
// download_base, and one that anybody on the way can change is said.
TEST(Manifest, DownloadedFilesAndTheirBase) {
    TempDir dir;
    WriteSource(dir);
    struct Case {
        const char* base;
        std::vector<const char*> warnings;  // each must appear in one warning
    };
    // A doubtful base gives a warning and not an error, so each of these manifests parses. The
    // scheme is compared without regard to case, as the second one shows.
    const Case cases[] = {
        {"https://example.com/hello/", {}},
        {"HTTPS://example.com/hello/", {}},
        {"file://C:/data/", {}},
        {"http://example.com/hello/", {"setup.toml:2: download_base: plain http"}},
        {"https://example.com/hello", {"setup.toml:2: download_base: does not end with '/'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        BuildInputs inputs;
        // The fourth argument collects the warnings; the Parse helper above does not pass it, so
        // the function is called directly.
        PackageSpec p = ParseManifest(std::string("product = \"A\"\ndownload_base = \"") + c.base +
                                          "\"\nsource = \"files\"\n[[file]]\npath = \"bin/tool.exe\"\ndownload = true\n",
                                      "setup.toml", dir.path, &inputs);
        // Kept exactly as written: a missing '/' at the end is reported but not added.
        EXPECT_EQ(p.downloadLocation, c.base);
        for (const FileSpec& f : p.languages[0].files)
            EXPECT_EQ((f.flags & EF_DOWNLOAD) != 0, f.path == "bin\\tool.exe") << f.path;
        // Stops the test if the counts differ, because the loop uses one index for both lists. It
        // also catches a warning too many where none is expected.
        ASSERT_EQ(inputs.warnings.size(), c.warnings.size());
        for (size_t i = 0; i < c.warnings.size(); i++)
            EXPECT_NE(inputs.warnings[i].find(c.warnings[i]), std::string::npos) << inputs.warnings[i];
    }
}

TEST(Manifest, UninstallerForms) {
    TempDir dir;
    dir.Write("tools/un.exe", "MZ uninstaller");
    // `program` tells whether the description holds the program's bytes, `entry` and `keep` are
    // bits of the language set, and `beside` is where the log goes.
    struct Case {
        const char* toml;
        const char* name;
        bool program, entry, keep, beside;
    };
    // An upgrade extends the log of the uninstaller it finds unless the
    // manifest says keep = false; the log is appended unless it says beside.
    const Case cases[] = {
        {"uninstaller = \"tools/un.exe\"\n", "un.exe", true, true, true, false},
        {"[uninstaller]\nprogram = \"tools/un.exe\"\nentry = false\n", "un.exe", true, false, true, false},
        // No program: the builder's own, found beside the stub.
        {"[uninstaller]\n", "uninst.exe", false, true, true, false},
        {"[uninstaller]\nkeep = false\nlog = \"appended\"\n", "uninst.exe", false, true, false, false},
        {"[uninstaller]\nlog = \"beside\"\n", "uninst.exe", false, true, true, true},
    };
    for (const Case& c : cases) {
        PackageSpec p = Parse(dir, std::string("product = \"Hello\"\n") + c.toml);
        ASSERT_TRUE(p.uninstaller) << c.toml;
        // Without a `name` key the name is the last part of the program's path: tools/un.exe gives
        // un.exe.
        EXPECT_EQ(p.uninstaller->name, c.name) << c.toml;
        // An empty program is no mistake here. It marks that the manifest named none, so code
        // using the description has to allow for it.
        EXPECT_EQ(!p.uninstaller->program.empty(), c.program) << c.toml;
        // The same in each case, since none of them sets options.
        EXPECT_EQ(p.uninstaller->options, (std::array<uint32_t, 3>{2, 0, 0}));
        EXPECT_EQ((p.languages[0].flags & LBF_UNINSTALL_ENTRY) != 0, c.entry) << c.toml;
        EXPECT_EQ((p.languages[0].flags & LBF_KEEP_UNINSTALLER) != 0, c.keep) << c.toml;
        EXPECT_EQ(p.uninstaller->logBeside, c.beside) << c.toml;
    }
    // Without the key there is no uninstaller at all, unlike an empty [uninstaller] table, which
    // turns on one with the defaults.
    EXPECT_FALSE(Parse(dir, "product = \"Hello\"\n").uninstaller);
}

// version, publisher and url at the top, the rest in [uninstall_entry]; an
// icon without a variable or a drive is a file of the install folder.
TEST(Manifest, UninstallEntryValues) {
    TempDir dir;
    PackageSpec p = Parse(dir, R"(product = "Hello"
version = "2.1"
publisher = "Hello Ltd"
url = "https://hello.example/"
[uninstall_entry]
icon = "bin/hello.exe,1"
help_link = "https://hello.example/help"
no_modify = false
)");
    const UninstallEntrySpec& e = p.uninstallEntry;
    EXPECT_EQ(e.version, "2.1");
    EXPECT_EQ(e.publisher, "Hello Ltd");
    EXPECT_EQ(e.url, "https://hello.example/");
    // The folder variable is put in front and '/' becomes '\\', while the icon number after the
    // comma stays as it was.
    EXPECT_EQ(e.icon, "#InstallDir#\\bin\\hello.exe,1");
    EXPECT_EQ(e.helpLink, "https://hello.example/help");
    EXPECT_FALSE(e.noModify);
    // Only no_modify was switched off; its neighbour keeps its default of true.
    EXPECT_TRUE(e.noRepair);
    // A variable, a drive and a network path are each complete already, so they must come back
    // unchanged, with no #InstallDir# before them.
    for (const char* icon : {"#System#\\shell32.dll,3", "C:\\Icons\\hello.ico", "\\\\server\\hello.ico"})
        EXPECT_EQ(Parse(dir, std::string("product = \"Hello\"\n[uninstall_entry]\nicon = ") + '"' + [&] {
                      // Doubles each backslash, because TOML reads one in a quoted text as an
                      // escape: C:\Icons has to be written as C:\\Icons.
                      std::string t;
                      for (const char* c = icon; *c; c++) t += *c == '\\' ? "\\\\" : std::string(1, *c);
                      return t;
                  }() + "\"\n").uninstallEntry.icon, icon);
    UninstallEntrySpec defaults = Parse(dir, "product = \"Hello\"\n").uninstallEntry;
    EXPECT_TRUE(defaults.version.empty() && defaults.icon.empty() && defaults.noModify && defaults.noRepair);
}

TEST(Manifest, TooManyLanguageSets) {
    std::string toml = "product = \"A\"\n";
    // Makes the names L0 to L16, so the sets differ and none can be refused as a repeated name.
    for (int i = 0; i < 17; i++) toml += "[[language]]\nname = \"L" + std::to_string(i) + "\"\n";
    TempDir dir;
    EXPECT_THROW(Parse(dir, toml), BuildError);
}

// The same tree is made in opposite orders, and one file also gets an old time. Equal packages
// show that neither the order in which the system lists a folder nor the clock gets in.
TEST(Manifest, CreationOrderAndTimesDoNotChangeThePackage) {
    TempDir a, b;
    a.Write("src/x/one.txt", "1");
    a.Write("src/two.txt", "2");
    a.Write("src/a.txt", "3");
    fs::create_directories(a.path / "src" / "void");
    fs::create_directories(b.path / "src" / "void");
    b.Write("src/a.txt", "3");
    b.Write("src/two.txt", "2");
    b.Write("src/x/one.txt", "1");
    utimbuf old{1000000000, 1000000000};
    utime((b.path / "src" / "two.txt").c_str(), &old);
    const std::string toml = "product = \"Order\"\nsource = \"src\"\n";
    // Compares the finished bytes, so a difference anywhere in the package counts, not only one in
    // the file list.
    EXPECT_EQ(BuildPackage(Parse(a, toml)), BuildPackage(Parse(b, toml)));

    // Asked for, times do go in.
    PackageSpec timed = Parse(b, toml + "file_times = true\n");
    // In sorted order a.txt comes first, so two.txt is at 1. The assertion after it guards that
    // assumption.
    const FileSpec& two = timed.languages[0].files[1];
    ASSERT_EQ(two.path, "two.txt");
    EXPECT_EQ(two.fileTime, std::optional<uint64_t>((1000000000ull + 11644473600ull) * 10000000ull));
}

TEST(Manifest, FolderPackageIsTheOneLineInstaller) {
    TempDir dir;
    WriteSource(dir);
    // Needs no manifest: the folder and the product name are enough, and the last argument asks
    // for a silent setup.
    PackageSpec p = FolderPackage(dir.path / "files", "Tool", true);
    EXPECT_EQ(p.flags, SIF_SILENT);
    ASSERT_EQ(p.languages.size(), 1u);
    EXPECT_EQ(p.languages[0].installDir, "#Program Files#\\Tool");
    EXPECT_EQ(p.languages[0].files.size(), 3u);
    // A folder that does not exist is an error, not a package without files.
    EXPECT_THROW(FolderPackage(dir.path / "nothing", "Tool", false), BuildError);
}

TEST(Manifest, TextsAreConvertedToWindows1252) {
    // The euro sign and the curly quotes have places between 0x80 and 0x9F in Windows-1252, where
    // Latin-1 has only control codes, so copying the code points would not do.
    EXPECT_EQ(ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D", "t"), "Caf\xE9 \x80 \x93q\x94");
    EXPECT_THROW(ToAnsi("\xE4\xB8\xAD", "t"), BuildError);   // not in the code page
    EXPECT_THROW(ToAnsi("\xC3", "t"), BuildError);           // broken UTF-8
    // The explicit length keeps the zero byte in the text. Built from the literal alone, the
    // string would be just "a" and nothing would be refused.
    EXPECT_THROW(ToAnsi(std::string("a\0b", 3), "t"), BuildError);
}
