/*
 * Checks how ResolveInstallFolder picks the target folder from the default text, the registry or
 * an INI file, and how ExpandLongPath rewrites short names, all against real folders and registry
 * values. A test stores its values first and then calls Resolve, which fills a LanguageView, runs
 * the resolver and hands back what it left in gSetup.installDir. TearDown deletes the test key
 * under both roots, so that a value written by one test is not found by the next.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "package/install_dir.h"
#include "system/path_variables.h"
#include "tests/unit/test_support.h"
#include <string>

namespace {

// Names of their own per process, so that test processes can run side by side.
std::string Unique(const char* stem) { return stem + std::to_string(GetCurrentProcessId()); }
const std::string kKeyName = Unique("Software\\setupkit-tests\\install-dir-");
// Points into kKeyName, which must stay defined above it: globals of one file are initialised in
// the order they are written.
const char* const kKey = kKeyName.c_str();

struct InstallDirTest : testing::Test {
    std::string base;      // a real folder with a long name
    std::string file;      // a file inside it
    std::string programFiles;

    void SetUp() override {
        ResetContext();
        base = TempFolder() + Unique("setupkit long folder name ");
        CreateDirectoryA(base.c_str(), 0);
        file = base + "\\tool.exe";
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
        // The handle was opened without sharing, so while it is open neither the resolver nor
        // TearDown could open or delete the file.
        CloseHandle(h);
        // The expected folder comes from the variable itself, as it differs between machines;
        // GetVariableValue replaces the text in the buffer.
        char buf[PATH_SIZE] = "#Program Files#";
        GetVariableValue(buf);
        programFiles = buf;
    }
    void TearDown() override {
        // The file goes first, since RemoveDirectoryA removes only an empty folder.
        DeleteFileA(file.c_str());
        RemoveDirectoryA(base.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    }
    static void SetValue(HKEY root, const char* name, const std::string& value) {
        HKEY k;
        // A failed assertion leaves only this function; the calling test runs on without the
        // value.
        ASSERT_EQ(RegCreateKeyExA(root, kKey, 0, 0, 0, KEY_ALL_ACCESS, 0, &k, 0), ERROR_SUCCESS);
        // The size of a REG_SZ value counts its terminating null, hence the added one.
        RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
        RegCloseKey(k);
    }
    // Resolves a set whose default folder is `dir` and whose registry lookup
    // (when `value` is given) reads `value` under the root index.
    std::string Resolve(const char* dir, uint32_t root = 1, const char* value = nullptr) {
        LanguageView set = {};
        set.defaultDir = dir;
        set.regRoot = root;
        // Without a value the set keeps null registry fields, so only the default folder is left
        // to choose.
        if (value) {
            set.regKey = kKey;
            set.regValue = value;
        }
        ResolveInstallFolder(&set);
        return gSetup.installDir;
    }
};

TEST_F(InstallDirTest, DefaultTextHasItsVariablesExpanded) {
    EXPECT_EQ(Resolve("#Program Files#\\Hello"), programFiles + "\\Hello");
    // Nothing has created the key here, so the lookup finds no value and the default text is used;
    // the variable's name also matches in lower case.
    EXPECT_EQ(Resolve("#program files#\\Hello", 1, "missing"), programFiles + "\\Hello");
}

TEST_F(InstallDirTest, PreviousFolderFromTheRegistryWins) {
    char shortName[PATH_SIZE];
    ASSERT_NE(GetShortPathNameA(base.c_str(), shortName, PATH_SIZE), 0u);
    struct Case { const char* what; std::string value; const char* dir; std::string want; };
    // The folder that holds base: cutting at the last backslash turns "C:\Temp\x" into "C:\Temp".
    const std::string parent = base.substr(0, base.rfind('\\'));
    const Case cases[] = {
        {"short name becomes the long one", shortName, "C:\\Default", base},
        {"a file names its folder", file, "C:\\Default", base},
        {"#parent# takes the folder above", file, "#parent#", parent},
        {"quotes are removed", "\"" + base + "\"", "C:\\Default", base},
        {"trailing backslash is dropped", base + "\\", "C:\\Default", base},
        {"a folder that is gone leaves the default", base + "\\gone", "C:\\Default", "C:\\Default"},
        {"a file in a folder that is gone", base + "\\gone\\x.exe", "C:\\Default", "C:\\Default"},
        {"an opening quote alone is kept", "\"" + base, "C:\\Default", "C:\\Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same value, so the order of the cases does not matter.
        SetValue(HKEY_CURRENT_USER, "Path", c.value);
        EXPECT_STRCASEEQ(Resolve(c.dir, 1, "Path").c_str(), c.want.c_str());
    }
}

TEST_F(InstallDirTest, RootFourTriesTheMachineThenTheUserName) {
    SetValue(HKEY_CURRENT_USER, "UserName", base);
    // Only the user's value exists yet, so the first name finds nothing and the second one
    // decides.
    EXPECT_STRCASEEQ(Resolve("C:\\Default", 4, "MachineName\\UserName").c_str(), base.c_str());
    SetValue(HKEY_LOCAL_MACHINE, "MachineName", TempFolder());
    // The machine's value now wins although the user's is still there. The value ends in a
    // backslash and may hold short names, so the expected text is the long form without the
    // backslash.
    std::string temp = TempFolder();
    temp.pop_back();
    char longTemp[PATH_SIZE];
    GetLongPathNameA(temp.c_str(), longTemp, PATH_SIZE);
    EXPECT_STRCASEEQ(Resolve("C:\\Default", 4, "MachineName\\UserName").c_str(), longTemp);
}

TEST_F(InstallDirTest, IniLookupWhenTheRegistryHasNothing) {
    std::string ini = TempFolder() + Unique("setupkit-test-") + ".ini";
    WritePrivateProfileStringA("Paths", "Folder", base.c_str(), ini.c_str());
    WritePrivateProfileStringA("Paths", "Empty", "", ini.c_str());
    LanguageView set = {};
    set.defaultDir = "C:\\Default";
    // The INI file is named through a variable, so the lookup works only when the resolver expands
    // the file name as well.
    std::string iniName = "#TempDir#\\" + Unique("setupkit-test-") + ".ini";
    set.iniFile = iniName.c_str();
    set.iniSection = "Paths";
    set.iniKey = "Folder";
    ResolveInstallFolder(&set);
    EXPECT_STRCASEEQ(gSetup.installDir, base.c_str());
    // A key that is present but empty counts as nothing found, and the default returns.
    set.iniKey = "Empty";
    ResolveInstallFolder(&set);
    EXPECT_STREQ(gSetup.installDir, "C:\\Default");
    DeleteFileA(ini.c_str());
}

TEST(ExpandLongPath, ReplacesEveryComponentOrNothing) {
    ResetContext();
    char path[PATH_SIZE];
    char shortName[PATH_SIZE];
    std::string dir = TempFolder() + Unique("Another Long Folder ");
    CreateDirectoryA(dir.c_str(), 0);
    GetShortPathNameA(dir.c_str(), shortName, PATH_SIZE);
    CopyString(path, shortName, PATH_SIZE);
    ExpandLongPath(path);
    char want[PATH_SIZE];
    GetLongPathNameA(dir.c_str(), want, PATH_SIZE);
    EXPECT_STREQ(path, want);
    // A bare root has no component to expand and must come back unchanged.
    CopyString(path, "C:\\", PATH_SIZE);
    ExpandLongPath(path);
    EXPECT_STREQ(path, "C:\\");
    CopyString(path, "C:\\no-such-folder\\x", PATH_SIZE);
    ExpandLongPath(path);
    EXPECT_STREQ(path, "C:\\no-such-folder\\x");
    RemoveDirectoryA(dir.c_str());
}

}  // namespace
