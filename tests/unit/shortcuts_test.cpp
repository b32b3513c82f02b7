// Shortcuts of the file list: the folders they land in, what the links
// hold when the shell loads them back, and their records in the log.
#include <gtest/gtest.h>
#include "app/context.h"
#include "app/memory.h"
#include "format/bytes.h"
#include "system/finish.h"
#include "system/shortcuts.h"
#include "system/uninstall_log.h"
#include "tests/unit/install_fixture.h"
#include <shlobj.h>
#include <filesystem>
#include <string>

using namespace setupkit;
namespace fs = std::filesystem;

namespace {

// Every folder the tests make lies below one of this name, and every link
// they put straight into a special folder has a name that starts with it.
const char kTest[] = "setupkit shortcut test";
const char kQuickLaunch[] = "\\Microsoft\\Internet Explorer\\Quick Launch";
// A volatile key refuses lasting keys below it: the probe for all-users
// folders then fails as it does for a user without rights on the machine.
const char kProbeParent[] = "Software\\Quillmark";

std::string Special(int csidl) {
    char path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(0, path, csidl, FALSE)) ADD_FAILURE() << "no special folder " << csidl;
    return path;
}

const int kFolders[] = {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU,
                        CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_DESKTOPDIRECTORY,
                        CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_APPDATA, CSIDL_COMMON_APPDATA};

void RemoveTestShortcuts() {
    std::error_code ec;
    for (int csidl : kFolders) {
        std::string base = Special(csidl);
        if (csidl == CSIDL_APPDATA || csidl == CSIDL_COMMON_APPDATA) base += kQuickLaunch;
        fs::remove_all(base + "\\" + kTest, ec);
        fs::remove_all(base + "\\#Startup#", ec);
        for (auto& f : fs::directory_iterator(base, ec))
            if (f.path().filename().string().rfind(kTest, 0) == 0) fs::remove_all(f.path(), ec);
    }
}

struct Shortcut {
    int depth;
    std::string folder, actual, name;
    bool operator==(const Shortcut& o) const {
        return depth == o.depth && folder == o.folder && actual == o.actual && name == o.name;
    }
};
std::ostream& operator<<(std::ostream& os, const Shortcut& s) {
    return os << "{" << s.depth << ", " << s.folder << ", \"" << s.actual << "\", " << s.name << "}";
}

// The records of the log's one shortcut block; *blocks receives the number
// of blocks the log holds (0 or 1 here).
std::vector<Shortcut> Records(const UninstallLog& log, int* blocks) {
    std::vector<Shortcut> records;
    *blocks = 0;
    EXPECT_FALSE(log.failed);
    if (log.size == 0) return records;
    *blocks = 1;
    const uint8_t* b = log.data;
    EXPECT_EQ(GetU16(b), ULOG_SHORTCUTS);
    EXPECT_EQ(GetU16(b + 2), 0);
    EXPECT_EQ(GetU32(b + 4), log.size - 8) << "the block's size";
    uint32_t count = GetU32(b + 8), at = 12;
    auto text = [&](std::string& out) {
        if (at + 2 > log.size || at + 2 + GetU16(b + at) > log.size) return false;
        out.assign((const char*)b + at + 2, GetU16(b + at));
        at += 2 + GetU16(b + at);
        return true;
    };
    for (uint32_t i = 0; i < count; i++) {
        Shortcut s;
        if (at >= log.size) return records;
        s.depth = b[at++];
        if (!text(s.folder) || !text(s.actual) || !text(s.name)) {
            ADD_FAILURE() << "record " << i << " is cut off";
            return records;
        }
        records.push_back(s);
    }
    EXPECT_EQ(at, log.size) << "bytes after the last record";
    return records;
}

// What a link holds, loaded back through the shell; show is the show
// command as saved in the link's header (Wine reports 1 for any).
struct Link {
    std::string target, arguments, folder, icon;
    int iconIndex = -1, show = -1;
};

Link LoadLink(const std::string& path) {
    Link l;
    IShellLinkA* link = 0;
    IPersistFile* file = 0;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, 0, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link))) {
        ADD_FAILURE() << "no shell link object";
        return l;
    }
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char text[1024];
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) && SUCCEEDED(file->Load(wide, STGM_READ))) {
        text[0] = 0;
        link->GetPath(text, sizeof(text), 0, SLGP_RAWPATH);
        l.target = text;
        text[0] = 0;
        link->GetArguments(text, sizeof(text));
        l.arguments = text;
        text[0] = 0;
        link->GetWorkingDirectory(text, sizeof(text));
        l.folder = text;
        text[0] = 0;
        link->GetIconLocation(text, sizeof(text), &l.iconIndex);
        l.icon = text;
    } else {
        ADD_FAILURE() << "cannot load " << path;
    }
    if (file) file->Release();
    link->Release();
    std::vector<uint8_t> bytes = ReadAll(path);
    if (bytes.size() >= 0x40) l.show = (int)GetU32(&bytes[0x3C]);
    return l;
}

struct ShortcutsTest : testing::Test {
    LoadedPackage package;
    const std::string dir = package.target.path;  // the install folder
    UninstallLog log = {};

    void SetUp() override {
        OleInitialize(0);
        RemoveTestShortcuts();
    }
    void TearDown() override {
        FreeLog(&log);
        RemoveTestShortcuts();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProbeParent);
        ResetContext();
        OleUninitialize();
    }
    // An entry for app.exe (or `path`) with shortcut strings 1 to 7.
    static FileSpec Entry(std::vector<std::string> strings, const std::string& path = "app.exe") {
        FileSpec f = File(path, Pattern(100));
        strings.resize(7);
        f.strings = strings;
        return f;
    }
    // The package loaded as the install steps leave it: the files in place.
    void Load(const std::vector<FileSpec>& files) {
        package.Load(PackageWith(files));
        for (const FileSpec& f : files) {
            fs::create_directories(fs::path(dir + "\\" + f.path).parent_path());
            WriteAll(dir + "\\" + f.path, f.data);
        }
        gSetup.isVistaOrLater = true;
    }
    std::vector<Shortcut> Made(int* blocks) {
        FreeLog(&log);
        CreateEntryShortcuts(&log);
        return Records(log, blocks);
    }
};

// Every keyword of a folder list, in one list with a trailing ";", for the
// user's folders and the all-users ones where the machine allows them.
TEST_F(ShortcutsTest, FolderListElementsGoToTheirFolders) {
    const std::string test = kTest;
    struct Element {
        std::string text;
        int user, common;        // special folder
        std::string folder;      // below it
        int depth;
    };
    const Element elements[] = {
        {"#Start Menu#\\" + test + "\\Vendor", CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, "\\" + test + "\\Vendor", 1},
        {"#start menu#" + test, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, "\\" + test, 0},
        {"#Startup#", CSIDL_STARTUP, CSIDL_COMMON_STARTUP, "", 0},
        {"#QUICKLAUNCH#", CSIDL_APPDATA, CSIDL_COMMON_APPDATA, kQuickLaunch, 0},
        {"#Desktop#", CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, "", 0},
        {"#Desktop#\\" + test, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, "\\" + test, 0},
        {test + "\\Vendor\\App", CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, "\\" + test + "\\Vendor\\App", 2},
        // Not a keyword: a folder of that name below the Programs folder.
        {"#Startup#\\" + test, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, "\\#Startup#\\" + test, 1},
        {"", CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, "", 0},
    };
    std::string list;
    for (const Element& e : elements) list += e.text + ";";
    const std::string name = test + " App.lnk";

    struct Mode {
        const char* what;
        bool allUsers, nt, machineWritable, common;
    };
    const Mode modes[] = {
        {"current user", false, true, true, false},
        {"all users", true, true, true, true},
        {"all users on Windows 9x", true, false, true, false},
        {"all users without rights on the machine", true, true, false, false},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        RemoveTestShortcuts();
        FileSpec f = Entry({list, name});
        if (m.allUsers) f.flags |= EF_ALL_USERS_SHORTCUTS;
        Load({f});
        gSetup.isWindowsNT = m.nt;
        if (!m.machineWritable) {
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProbeParent);
            HKEY k;
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProbeParent, 0, 0, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, 0,
                                      &k, 0),
                      ERROR_SUCCESS);
            RegCloseKey(k);
            ASSERT_FALSE(IsMachineWritable());
        }
        int blocks;
        std::vector<Shortcut> got = Made(&blocks);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kProbeParent);
        EXPECT_EQ(blocks, 1);
        std::vector<Shortcut> want;
        for (const Element& e : elements) want.push_back({e.depth, Special(m.common ? e.common : e.user) + e.folder, "", name});
        EXPECT_EQ(got, want);
        for (const Shortcut& s : got) {
            std::string link = s.folder + "\\" + s.name;
            EXPECT_TRUE(Exists(link)) << link;
            EXPECT_STRCASEEQ(LoadLink(link).target.c_str(), (dir + "\\app.exe").c_str()) << link;
        }
    }
}

TEST_F(ShortcutsTest, LinksCarryTheirTargetArgumentsIconAndShowMode) {
    const std::string test = kTest;
    struct Row {
        const char* what;
        uint32_t flags, flags2;
        uint16_t iconIndex;
        const char* groupArguments;
        const char* groupIcon;
        const char* desktopIcon;
        std::string wantArguments, wantGroupIcon, wantDesktopIcon;
        int wantGroupIndex, groupShow, desktopShow;
    };
    const std::string media = dir + "\\media";  // where the setup program runs from
    const Row rows[] = {
        {"minimized group, maximized desktop", 0, 0x1 | 0x8, 3, "/dir \"#InstallDir#\" /x", "res\\app.ico", "",
         "/dir \"" + dir + "\" /x", dir + "\\res\\app.ico", "", 3, SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED},
        // No icon: the link shows the target's own. The desktop shortcut
        // always takes an icon file's first icon.
        {"maximized group, show mode 3 on the desktop", 0, 0x2 | 0xC, 0, "", "", "desk.ico", "", "", dir + "\\desk.ico",
         0, SW_SHOWMAXIMIZED, SW_SHOWNORMAL},
        {"icon index without an icon file", 0, 0x3 | 0x4, 2, "plain", "", "", "plain", dir + "\\app.exe", "", 2,
         SW_SHOWNORMAL, SW_SHOWMINNOACTIVE},
        {"icons of an entry on the source medium", EF_SOURCE_MEDIA, 0, 1, "", "disk.ico", "disk.ico", "",
         media + "\\disk.ico", media + "\\disk.ico", 1, SW_SHOWNORMAL, SW_SHOWNORMAL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RemoveTestShortcuts();
        FileSpec f = Entry({test, test + " Group.lnk", r.groupArguments, r.groupIcon, test + " Desk.lnk",
                            "--desk #InstallDir#", r.desktopIcon});
        f.flags |= r.flags;
        f.flags2 = r.flags2;
        f.iconIndex = r.iconIndex;
        Load({f});
        CopyString(gSetup.sourcePath, (media + "\\setup.exe").c_str(), PATH_SIZE);
        std::string target = (r.flags & EF_SOURCE_MEDIA ? media : dir) + "\\app.exe";
        std::string targetFolder = target.substr(0, target.rfind('\\'));
        int blocks;
        std::vector<Shortcut> got = Made(&blocks);
        ASSERT_EQ(got.size(), 2u);

        Link group = LoadLink(Special(CSIDL_PROGRAMS) + "\\" + test + "\\" + test + " Group.lnk");
        EXPECT_STRCASEEQ(group.target.c_str(), target.c_str());
        EXPECT_EQ(group.arguments, r.wantArguments);
        EXPECT_STRCASEEQ(group.folder.c_str(), targetFolder.c_str());
        EXPECT_STRCASEEQ(group.icon.c_str(), r.wantGroupIcon.c_str());
        if (!r.wantGroupIcon.empty()) {
            EXPECT_EQ(group.iconIndex, r.wantGroupIndex);
        }
        EXPECT_EQ(group.show, r.groupShow);

        Link desk = LoadLink(Special(CSIDL_DESKTOPDIRECTORY) + "\\" + test + " Desk.lnk");
        EXPECT_STRCASEEQ(desk.target.c_str(), target.c_str());
        EXPECT_EQ(desk.arguments, "--desk " + dir);
        EXPECT_STRCASEEQ(desk.folder.c_str(), targetFolder.c_str());
        EXPECT_STRCASEEQ(desk.icon.c_str(), r.wantDesktopIcon.c_str());
        if (!r.wantDesktopIcon.empty()) {
            EXPECT_EQ(desk.iconIndex, 0);
        }
        EXPECT_EQ(desk.show, r.desktopShow);
    }
}

// Which entries get shortcuts, which of those the log lists, and when the
// log gets a shortcut block at all.
TEST_F(ShortcutsTest, OnlyEntriesForThisSystemGetShortcutsAndTheLogKnowsTheRecordedOnes) {
    const std::string test = kTest;
    FileSpec recorded = Entry({test, test + " A.lnk", "", "", test + " A desk.lnk"}, "a.exe");
    FileSpec unrecorded = Entry({test, test + " B.lnk", "", "", test + " B desk.lnk"}, "b.exe");
    unrecorded.flags |= EF_NO_UNINSTALL;
    FileSpec otherSystem = Entry({test, test + " C.lnk", "", "", test + " C desk.lnk"}, "c.exe");
    otherSystem.flags = (otherSystem.flags & ~EF_OS_MASK) | OS_WIN95;  // Wine plays Windows 7
    FileSpec none = Entry({test}, "d.exe");
    const std::string programs = Special(CSIDL_PROGRAMS) + "\\" + test;
    const std::string desktop = Special(CSIDL_DESKTOPDIRECTORY);
    auto made = [&](const char* name) {
        return Exists(programs + "\\" + test + " " + name + ".lnk") &&
               Exists(desktop + "\\" + test + " " + name + " desk.lnk");
    };
    Load({recorded, unrecorded, otherSystem, none});
    int blocks;
    std::vector<Shortcut> got = Made(&blocks);
    EXPECT_EQ(got, (std::vector<Shortcut>{{0, programs, "", test + " A.lnk"}, {0, desktop, "", test + " A desk.lnk"}}));
    EXPECT_TRUE(made("A"));
    EXPECT_TRUE(made("B"));
    EXPECT_FALSE(Exists(programs + "\\" + test + " C.lnk"));
    EXPECT_FALSE(Exists(desktop + "\\" + test + " C desk.lnk"));
    EXPECT_EQ(ListFiles(programs).size(), 2u);

    // Without a log the same shortcuts are made.
    RemoveTestShortcuts();
    CreateEntryShortcuts(0);
    EXPECT_TRUE(made("A"));
    EXPECT_TRUE(made("B"));

    // Only unrecorded shortcuts: a block that counts none.
    RemoveTestShortcuts();
    Load({unrecorded, none});
    got = Made(&blocks);
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(GetU32(log.data + 8), 0u);
    EXPECT_TRUE(made("B"));

    // No entry with a shortcut for this system: no block.
    RemoveTestShortcuts();
    recorded.flags = otherSystem.flags;
    Load({recorded, none});
    got = Made(&blocks);
    EXPECT_EQ(blocks, 0);
    EXPECT_FALSE(made("A"));
}

// A folder that can be neither found nor made, or a path too long for a
// link, skips that shortcut only.
TEST_F(ShortcutsTest, AShortcutThatCannotBeMadeIsSkipped) {
    const std::string test = kTest;
    const std::string programs = Special(CSIDL_PROGRAMS) + "\\" + test;
    fs::create_directories(programs);
    WriteAll(programs + "\\blocked", {1});  // a file where a folder should be
    const std::string tooLong(240, 'x');
    FileSpec f = Entry({test + "\\blocked\\Sub;" + test + "\\" + tooLong + ";" + test + "\\Fine", "App.lnk"});
    Load({f});
    int blocks;
    EXPECT_EQ(Made(&blocks), (std::vector<Shortcut>{{1, programs + "\\Fine", "", "App.lnk"}}));
    EXPECT_TRUE(Exists(programs + "\\Fine\\App.lnk"));
    EXPECT_EQ(ListFiles(programs), (std::vector<std::string>{"Fine", "Fine\\App.lnk", "blocked"}));
}

// Making a shortcut's folder leaves the process where it was: a folder
// that is some process's current one cannot be removed.
TEST_F(ShortcutsTest, TheCurrentFolderStaysWhereItWas) {
    const std::string test = kTest;
    Load({Entry({"#Start Menu#\\" + test + "\\New\\Group", "App.lnk"})});
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    int blocks;
    ASSERT_EQ(Made(&blocks).size(), 1u);
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_STRCASEEQ(current, dir.c_str());
    const std::string group = Special(CSIDL_STARTMENU) + "\\" + test + "\\New\\Group";
    EXPECT_TRUE(DeleteFileA((group + "\\App.lnk").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(group.c_str())) << "the shortcut's folder is still in use";
    SetCurrentDirectoryA(TempFolder().c_str());
}

// The end of an installation: the shortcut block follows the file block
// in the uninstaller's log; when the uninstaller cannot take its log the
// installation fails and leaves no shortcut the uninstaller would not know.
TEST_F(ShortcutsTest, FinishingRecordsTheShortcutsOrLeavesNoneBehind) {
    const std::string test = kTest;
    std::vector<uint8_t> program = Pattern(3000, 9), end;
    AppendBlock(end, ULOG_END, ULOG_END_FLAGS, {});
    std::vector<uint8_t> uninstallerImage = program;
    uninstallerImage.insert(uninstallerImage.end(), end.begin(), end.end());
    FileSpec uninstaller = File("uninst.exe", uninstallerImage);
    uninstaller.kind = KIND_UNINSTALLER;
    const std::string programs = Special(CSIDL_PROGRAMS) + "\\" + test;
    const std::string desktop = Special(CSIDL_DESKTOPDIRECTORY) + "\\" + test + " Desk.lnk";
    for (bool heldOpen : {false, true}) {
        SCOPED_TRACE(heldOpen ? "uninstaller held open" : "uninstaller placed");
        RemoveTestShortcuts();
        Load({uninstaller, Entry({test + ";" + test + "\\Sub", "App.lnk", "", "", test + " Desk.lnk"})});
        gSetup.language->flags = 0;  // no Uninstall entry
        const std::string path = dir + "\\uninst.exe";
        CopyString(gSetup.uninstallerPath, path.c_str(), PATH_SIZE);
        CopyString(gSetup.uninstallerDir, (dir + "\\").c_str(), PATH_SIZE);
        gSetup.installRunning = true;
        PutU16(package.Entry(1) + FE_KIND, STATUS_NEW);
        HANDLE holder = heldOpen ? CreateFileA(path.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0) : INVALID_HANDLE_VALUE;
        FinishInstallation();
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        EXPECT_EQ(gSetup.errorState, heldOpen ? 16 : 0);
        for (const std::string& link : {programs + "\\App.lnk", programs + "\\Sub\\App.lnk", desktop})
            EXPECT_EQ(Exists(link), !heldOpen) << link;
        std::vector<uint8_t> file = ReadAll(path);
        if (heldOpen) {
            EXPECT_EQ(file, uninstallerImage);
            continue;
        }
        // The blocks behind the program: files, shortcuts, end.
        std::vector<uint16_t> ids;
        size_t shortcuts = 0;
        for (size_t at = program.size(); at + 8 <= file.size(); at += 8 + GetU32(&file[at + 4])) {
            ids.push_back(GetU16(&file[at]));
            if (ids.back() == ULOG_SHORTCUTS) shortcuts = at;
        }
        EXPECT_EQ(ids, (std::vector<uint16_t>{ULOG_FILES, ULOG_SHORTCUTS, ULOG_END}));
        ASSERT_NE(shortcuts, 0u);
        EXPECT_EQ(GetU32(&file[shortcuts + 8]), 3u);
    }
}

// The working folder is the target's folder; for a program at a drive root
// that is the root itself, not the drive's current folder ("C:").
TEST_F(ShortcutsTest, TheWorkingFolderIsTheTargetsFolder) {
    TempDir links;
    const std::string root = std::string(1, dir[0]) + ":\\";
    const std::string rootTarget = root + kTest + ".exe";
    WriteAll(rootTarget, {1});
    struct Row { std::string target, folder; };
    const Row rows[] = {{dir + "\\bin\\app.exe", dir + "\\bin"}, {rootTarget, root}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.target);
        char linkPath[MAX_PATH], actual[MAX_PATH];
        CopyString(linkPath, (links / "App.lnk").c_str(), MAX_PATH);
        ASSERT_GE(SaveShellLink(actual, r.target.c_str(), linkPath, "", "", 0, 0), 0);
        EXPECT_STRCASEEQ(actual, linkPath) << "the name the shell reports";
        EXPECT_EQ(LoadLink(linkPath).folder, r.folder);
    }
    DeleteFileA(rootTarget.c_str());
}

TEST(ShortcutFolder, TheShellsOwnFolderIsKeptWhenItDiffers) {
    struct Case {
        bool vista;
        const char* actual;
        const char* want;
    };
    const char* link = "C:\\Start\\Group\\App.lnk";
    const uint32_t n = 15;  // "C:\Start\Group\"
    const Case cases[] = {
        {true, "C:\\Users\\joe\\Virtual\\Group\\App.lnk", "C:\\Users\\joe\\Virtual\\Group"},
        {true, "c:\\start\\group\\app.LNK", ""},          // the same place
        {true, "", ""},
        {true, "D:\\Other\\XApp.lnk", ""},               // the name is not a whole component
        {true, "App.lnk", ""},                           // no folder of its own
        {true, "D:\\Other\\Else.lnk", ""},
        {false, "C:\\Users\\joe\\Virtual\\Group\\App.lnk", ""},  // before Vista nothing moves links
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actual);
        gSetup.isVistaOrLater = c.vista;
        char folder[MAX_PATH] = "junk";
        ActualShortcutFolder(folder, c.actual, link, n, "App.lnk");
        EXPECT_STREQ(folder, c.want);
    }
    gSetup.isVistaOrLater = false;
}

}  // namespace
