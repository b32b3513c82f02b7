// The extension DLL host: the image written to a temporary file, loaded
// from there and deleted at the end, the hooks called by ordinal with the
// context, missing ones answering their default; and what the answers of
// the folder check and the last word before installing do to a silent
// installation. The DLLs are the sample of examples/extension, built beside
// this program with all hooks, with the folder check alone, and with none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/context.h"
#include "app/extension.h"
#include "app/memory.h"
#include "app/run.h"
#include "install/install.h"
#include "install/prepare.h"
#include "package/loader.h"
#include "system/target_path.h"
#include "tests/unit/install_fixture.h"
#include "tests/unit/test_support.h"
#include "tests/wine/extension_log.h"

namespace {

std::string BesideThisProgram(const char* name) {
    char path[MAX_PATH];
    GetModuleFileNameA(0, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\') + 1) + name;
}

std::vector<uint8_t> DllImage(const char* name) {
    std::vector<uint8_t> image = ReadAll(BesideThisProgram(name));
    if (image.empty()) ADD_FAILURE() << name << " is missing beside the test program (build the win32 tree)";
    return image;
}

// Gives the context `data` as the package's extension data.
void GiveData(const std::string& data) {
    FreeMemory(gSetup.extensionData);
    gSetup.extensionData = (uint8_t*)AllocZeroed((uint32_t)data.size());
    CopyBytes(gSetup.extensionData, data.data(), (uint32_t)data.size());
    gSetup.extensionDataSize = (uint32_t)data.size();
}

// Hands the context a DLL image (as the loader leaves it) and the sample's
// settings, with its log in the test's folder.
struct ExtensionRun {
    TempDir folder;
    std::string log = folder / "calls.log";
    std::string data;

    explicit ExtensionRun(const std::vector<uint8_t>& image, const std::string& settings = "") {
        ResetContext();
        Give(image, settings);
    }
    void Give(const std::vector<uint8_t>& image, const std::string& settings) {
        gSetup.silentMode = 1;  // the sample's stop shows no message box then
        if (!image.empty()) {
            gSetup.extensionImage = (uint8_t*)AllocZeroed((uint32_t)image.size());
            CopyBytes(gSetup.extensionImage, image.data(), (uint32_t)image.size());
            gSetup.extensionImageSize = (uint32_t)image.size();
        }
        data = "log=" + log + "\r\n" + settings;
        GiveData(data);
    }
    ~ExtensionRun() { ResetContext(); }
};

bool IsTempName(const std::string& path) {
    std::string temp = TempFolder();
    if (path.compare(0, temp.size(), temp) != 0) return false;
    std::string name = path.substr(temp.size());
    return name.size() > 7 && name.compare(0, 3, "tmp") == 0 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
           name.find_first_not_of("0123456789", 3) == name.size() - 4;
}

}  // namespace

TEST(Extension, TheImageIsLoadedFromATemporaryFileThatIsGoneAtTheEnd) {
    ExtensionRun run(DllImage("sample-extension.dll"));
    uint32_t size = gSetup.extensionImageSize;
    LoadExtensionDll();
    ASSERT_NE(gSetup.extensionModule, nullptr);
    std::string path = gSetup.extensionPath;
    EXPECT_TRUE(IsTempName(path)) << path;
    EXPECT_EQ(gSetup.extensionImage, nullptr) << "the image stays in memory once it is written";
    EXPECT_EQ(ReadAll(path).size(), size);
    char loaded[MAX_PATH];
    GetModuleFileNameA(gSetup.extensionModule, loaded, MAX_PATH);
    EXPECT_STRCASEEQ(loaded, path.c_str()) << "loaded by its full path";
    // While it is loaded, nobody replaces or removes it.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                                OPEN_EXISTING, 0, 0);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileA(path.c_str()));

    std::vector<std::string> lines = ExtensionLogLines(run.log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(HookOf(lines[0]), "EXT_LOADED");
    EXPECT_EQ(FieldOf(lines[0], "argument"), "0");
    EXPECT_STRCASEEQ(FieldOf(lines[0], "module").c_str(), path.c_str());
    EXPECT_EQ(FieldOf(lines[0], "extensionDataSize"), std::to_string(run.data.size()));
    EXPECT_EQ(FieldOf(lines[0], "currentLanguage"), "-1");

    UnloadExtension();
    EXPECT_EQ(gSetup.extensionModule, nullptr);
    EXPECT_EQ(gSetup.extensionPath, nullptr);
    EXPECT_FALSE(Exists(path)) << "the temporary DLL is left behind";
    lines = ExtensionLogLines(run.log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(HookOf(lines[1]), "EXT_UNLOADING");
}

// Each hook answers through its ordinal; an ordinal the DLL lacks gives the
// default, and so does every ordinal when no DLL could be loaded.
TEST(Extension, HooksAnswerByOrdinalAndMissingOnesGiveTheirDefault) {
    const int kDefault = 77;
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        std::vector<int> answers;  // of ordinals 1, 2, 3, 4, 9
        const char* logged;        // the hooks in the log, in order, before the unload
    };
    std::vector<uint8_t> notADll = DllImage("sample-extension.dll");
    notADll.resize(600);
    const Case cases[] = {
        {"every hook", DllImage("sample-extension.dll"), {1, 1, 0, 1, 5}, "EXT_LOADED EXT_LOADED EXT_UNLOADING EXT_BEFORE_INSTALL EXT_INSTALL_DONE EXT_CHECK_FOLDER"},
        {"the folder check alone", DllImage("extension-folder-only.dll"), {kDefault, kDefault, kDefault, kDefault, 5}, "EXT_CHECK_FOLDER"},
        {"no exports", DllImage("extension-no-exports.dll"), {kDefault, kDefault, kDefault, kDefault, kDefault}, ""},
        {"a cut image", notADll, {kDefault, kDefault, kDefault, kDefault, kDefault}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExtensionRun run(c.image, "stop=\r\nrefuse=|5\r\n");
        LoadExtensionDll();
        std::string path = gSetup.extensionPath ? gSetup.extensionPath : "";
        EXPECT_TRUE(IsTempName(path)) << path;
        const int ordinals[] = {EXT_LOADED, EXT_UNLOADING, EXT_BEFORE_INSTALL, EXT_INSTALL_DONE, EXT_CHECK_FOLDER};
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(CallExtension(ordinals[i], 0, kDefault), c.answers[i]) << "ordinal " << ordinals[i];
        EXPECT_EQ(ExtensionHooks(run.log, false), c.logged);
        UnloadExtension();
        EXPECT_FALSE(Exists(path)) << "the temporary file is left behind";
    }
}

TEST(Extension, WithoutAnImageNoFileIsMade) {
    ExtensionRun run({});
    LoadExtensionDll();
    EXPECT_EQ(gSetup.extensionModule, nullptr);
    EXPECT_EQ(gSetup.extensionPath, nullptr);
    EXPECT_EQ(CallExtension(EXT_BEFORE_INSTALL, 0, 1), 1);
    UnloadExtension();
    EXPECT_TRUE(ExtensionLogLines(run.log).empty());
}

// The folder check's and the last word's answers, in a silent installation
// of a loaded package that carries the sample.
TEST(Extension, ARefusedFolderOrAStopInstallsNothing) {
    struct Case {
        const char* what;
        std::string settings;
        int errorState, exitCode;
        bool installed;
    };
    const Case cases[] = {
        {"nothing to object", "", 0, 0, true},
        {"the folder refused with a message", "refuse=setupkit-engine|40\r\n", 40, 40, false},
        {"the folder refused silently", "refuse=setupkit-engine|-1\r\n", -1, -1, false},
        {"the installation stopped", "stop=Not today.\r\n", 0, EXIT_VETOED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPackage package;
        setupkit::PackageSpec spec = PackageWith({File("readme.txt", Pattern(300))});
        spec.extensionDll = DllImage("sample-extension.dll");
        package.Load(spec);
        TempDir logFolder;
        std::string log = logFolder / "calls.log";
        GiveData("log=" + log + "\r\n" + c.settings);
        LoadExtensionDll();
        ASSERT_NE(gSetup.extensionModule, nullptr);

        RunInstallWithoutScreen();
        EXPECT_EQ(gSetup.errorState, c.errorState);
        EXPECT_EQ(ExitCodeFor(0), c.exitCode);
        EXPECT_EQ(gSetup.setupAborted, c.exitCode == EXIT_VETOED) << "nothing may run as after a success";
        EXPECT_EQ(Exists(package.target / "readme.txt"), c.installed);
        std::string hooks;
        for (const std::string& line : ExtensionLogLines(log))
            if (HookOf(line) != "EXT_TARGET_PATH") hooks += " " + HookOf(line);
        const char* expected = c.installed ? " EXT_LOADED EXT_CHECK_FOLDER EXT_BEFORE_INSTALL EXT_INSTALL_DONE"
                               : c.errorState ? " EXT_LOADED EXT_CHECK_FOLDER"
                                              : " EXT_LOADED EXT_CHECK_FOLDER EXT_BEFORE_INSTALL";
        EXPECT_EQ(hooks, expected);
        ResetContext();
    }
}

// A path the DLL gives is used as it is, for that file alone.
TEST(Extension, ATargetPathFromTheDllReplacesTheRules) {
    LoadedPackage package;
    setupkit::PackageSpec spec = PackageWith({File("docs\\readme.txt", Pattern(10)), File("other.txt", Pattern(10))});
    spec.extensionDll = DllImage("sample-extension.dll");
    package.Load(spec);
    std::string elsewhere = package.target / "elsewhere\\moved.txt";
    GiveData("log=" + (package.target / "calls.log") + "\r\ntarget=docs\\readme.txt|" + elsewhere + "\r\n");
    LoadExtensionDll();
    ResolveTargetPath(package.Entry(0), 0);
    EXPECT_EQ(std::string(gSetup.workPath), elsewhere);
    ResolveTargetPath(package.Entry(1), 0);
    EXPECT_EQ(std::string(gSetup.workPath), package.target / "other.txt");
    std::vector<std::string> lines = ExtensionLogLines(package.target / "calls.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(FieldOf(lines[1], "name"), "docs\\readme.txt");
    EXPECT_EQ(FieldOf(lines[1], "capacity"), "260");
    EXPECT_EQ(FieldOf(lines[2], "name"), "other.txt");
    ResetContext();
}
