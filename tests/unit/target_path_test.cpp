/*
 * Tests how a file record's folder code and name become a full path, and how a reference to a file
 * finds the same place. The tests reset or load a package, set the base folders, build a record
 * with RawEntry and call ResolveTargetPath. The path lands in the shared gSetup.workPath, so each
 * result is read before the next call. What was found out about a target folder outlasts a call
 * until ForgetTargetFolder, which makes the order of calls matter in the folder test.
 */
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "install/folders.h"
#include "system/path_variables.h"
#include "system/target_path.h"
#include "tests/unit/install_fixture.h"
#include <shlobj.h>

using namespace setupkit;

namespace {

std::string Folder(int csidl) {
    // Starts empty so that a failed lookup yields an empty string and not stray bytes.
    char buf[MAX_PATH] = "";
    SHGetFolderPathA(0, csidl, 0, 0, buf);
    return buf;
}

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

TEST(EngineTargetPath, EachFolderCodeTakesItsFolderAndItsPartOfTheName) {
    ResetContext();
    CopyString(gSetup.installDir, "C:\\Inst\\", PATH_SIZE);
    char windows[MAX_PATH], system[MAX_PATH], temp[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    GetTempPathA(MAX_PATH, temp);
    // Some codes keep the subfolders of the name and others only its last part: TARGET_INSTALL_DIR
    // gives C:\Inst\Data\Runtime\lib.dll, TARGET_INSTALL_DIR_NAME gives C:\Inst\lib.dll.
    const std::string name = "lib.dll", rel = "Data\\Runtime\\lib.dll";
    struct Case { uint32_t code; std::string expected; const char* string9; };
    // GetTempPathA ends its result with a backslash, so the TARGET_TEMP row adds none. Code 11 is
    // expected to end in the install folder with the bare name.
    const Case cases[] = {
        {TARGET_INSTALL_DIR, "C:\\Inst\\" + rel, ""},
        {TARGET_WINDOWS, std::string(windows) + "\\" + name, ""},
        {TARGET_SYSTEM, std::string(system) + "\\" + name, ""},
        {TARGET_FONTS, Folder(CSIDL_FONTS) + "\\" + name, ""},
        {TARGET_INSTALL_DIR_NAME, "C:\\Inst\\" + name, ""},
        {TARGET_DESKTOP, Folder(CSIDL_DESKTOPDIRECTORY) + "\\" + name, ""},
        {TARGET_COMMON_DESKTOP, Folder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\" + name, ""},
        {TARGET_TEMP, std::string(temp) + name, ""},
        {TARGET_STRING9, std::string(windows) + "\\Sub\\" + name, "#Windows#\\Sub"},
        {TARGET_STRING9, "C:\\Inst\\" + name, ""},  // no folder named: the install folder
        {TARGET_MY_DOCUMENTS, Folder(CSIDL_PERSONAL) + "\\" + rel, ""},
        {TARGET_APP_DATA, Folder(CSIDL_APPDATA) + "\\" + rel, ""},
        {11, "C:\\Inst\\" + name, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.string9);
        RawEntry e;
        e.name = rel;
        e.targetFolder = c.code;
        e.string9 = c.string9;
        auto record = e.Bytes();
        ResolveTargetPath(record.data(), nullptr);
        EXPECT_EQ(Lower(gSetup.workPath), Lower(c.expected));
    }
}

TEST(EngineTargetPath, SourceMediaFilesStayBesideTheSetup) {
    ResetContext();
    CopyString(gSetup.sourcePath, "D:\\cd\\setup.exe", PATH_SIZE);
    RawEntry e;
    e.name = "extras\\manual.pdf";
    e.flags |= EF_SOURCE_MEDIA;
    // A folder code that would lead elsewhere shows that EF_SOURCE_MEDIA wins over it.
    e.targetFolder = TARGET_WINDOWS;
    auto record = e.Bytes();
    bool inUse = true;
    ResolveTargetPath(record.data(), &inUse);
    EXPECT_STREQ(gSetup.workPath, "D:\\cd\\extras\\manual.pdf");
    EXPECT_FALSE(inUse);
}

TEST(EngineTargetPath, ReportsATargetInUse) {
    ResetContext();
    TempDir dir;
    CopyString(gSetup.installDir, (dir.path + "\\").c_str(), PATH_SIZE);
    WriteAll(dir / "held.dll", {1, 2, 3});
    RawEntry e;
    e.name = "held.dll";
    auto record = e.Bytes();
    bool inUse = true;
    ResolveTargetPath(record.data(), &inUse);
    EXPECT_FALSE(inUse);
    // Share mode 0 makes every other open of the file fail, so the handle must stay open until
    // ResolveTargetPath has looked.
    HANDLE h = CreateFileA((dir / "held.dll").c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
    ResolveTargetPath(record.data(), &inUse);
    CloseHandle(h);
    EXPECT_TRUE(inUse);
}

TEST(EngineTargetPath, ALookAtATargetTrustsWhatThePassFoundOfItsFolder) {
    ResetContext();
    TempDir dir;
    CopyString(gSetup.installDir, (dir.path + "\\").c_str(), PATH_SIZE);
    // Tells whether the target was reported as existing. Attributes start at 0, which counts as
    // existing, so a missing file has to be reported by the call itself.
    auto found = [](const char* name) {
        RawEntry e;
        e.name = name;
        auto record = e.Bytes();
        bool inUse = true;
        DWORD attributes = 0;
        ResolveTargetPath(record.data(), &inUse, &attributes);
        EXPECT_FALSE(inUse) << name;
        return attributes != INVALID_FILE_ATTRIBUTES;
    };
    ForgetTargetFolder();
    WriteAll(dir / "there.txt", {1});
    EXPECT_TRUE(found("there.txt"));
    EXPECT_FALSE(found("later.txt"));
    WriteAll(dir / "later.txt", {1});
    EXPECT_TRUE(found("later.txt"));  // a folder that is there is looked into each time

    // This call must come before the folder is created: it is the one that notes the folder as
    // absent.
    EXPECT_FALSE(found("new\\a.txt"));
    // The folder was not there: whatever the pass then puts into it, it
    // needs no look to know that nothing else was there.
    CreateDirectoryA((dir / "new").c_str(), 0);
    WriteAll(dir / "new\\b.txt", {1});
    // The file is on disk by now, yet the remembered absence answers, and the folder is matched
    // without regard to case.
    EXPECT_FALSE(found("NEW\\b.txt"));
    CreateDirectoryA((dir / "newer").c_str(), 0);
    WriteAll(dir / "newer\\b.txt", {1});
    // The name newer begins with new but is another folder, so the remembered one must match as a
    // whole and not as a prefix.
    EXPECT_TRUE(found("newer\\b.txt"));
    ForgetTargetFolder();  // a new pass looks again
    EXPECT_TRUE(found("new\\b.txt"));
}

TEST(EngineTargetPath, FileReferencesNameEntriesOrPaths) {
    LoadedPackage p;
    FileSpec readme = File("docs\\readme.txt", {1});
    readme.targetFolder = TARGET_INSTALL_DIR;
    p.Load(PackageWith({File("a.txt", {2}), readme}));
    // The reference finds its entry regardless of case, while the exact comparison below expects
    // the entry's own spelling in the path.
    ResolveFileReference("DOCS\\README.TXT");
    EXPECT_EQ(std::string(gSetup.workPath), p.target / "docs\\readme.txt");
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    ResolveFileReference("#Windows#\\app.ini");
    EXPECT_EQ(std::string(gSetup.workPath), std::string(windows) + "\\app.ini");
}

}  // namespace
