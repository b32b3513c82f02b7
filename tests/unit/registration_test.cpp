// Registration of components through real installations: the test DLLs
// (tests/wine/selfreg_dll.c) record under HKCU what was done to them, the
// type library is the one widl built beside the tests.
#include <gtest/gtest.h>
#include <aclapi.h>
#include "app/context.h"
#include "app/memory.h"
#include "install/folders.h"
#include "install/install.h"
#include "install/prepare.h"
#include "install/rules.h"
#include "package/file_io.h"
#include "system/registration.h"
#include "tests/unit/install_fixture.h"
#include <map>
#include <set>
#include <string>

using namespace setupkit;

namespace {

const char kSelfregKey[] = "Software\\setupkit-tests\\selfreg";
const char kScriptKey[] = "Software\\setupkit-tests\\regscript";
const char kRegtlibKey[] = "Software\\setupkit-tests\\regtlib";
const char kRunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Has to be the identifier of the library in setupkit-test.tlb, as the tests look for its
// registration here and SetUp deletes this key.
const char kTypeLibrary[] = "TypeLib\\{5E1F3A2C-7B4D-4C1E-9A0B-5E7C1D2F3A40}";
// Keeps a missing value apart from one that is there but empty.
const char kNone[] = "<none>";

std::string BesideTests(const char* name) {
    char path[MAX_PATH];
    // The path of the running test program, cut at its last backslash to leave the folder.
    GetModuleFileNameA(0, path, MAX_PATH);
    *strrchr(path, '\\') = 0;
    return std::string(path) + "\\" + name;
}

std::vector<uint8_t> Component(const char* name) {
    std::vector<uint8_t> bytes = ReadAll(BesideTests(name));
    // Adds a failure but does not stop the test, which goes on with empty contents.
    if (bytes.empty()) ADD_FAILURE() << name << " is missing beside the tests";
    return bytes;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A REG_SZ value, kNone when the key or the value is missing.
std::string Value(HKEY root, const char* key, const std::string& name) {
    HKEY k;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return kNone;
    // The buffer is zeroed and one byte held back from the query, so the text is terminated even
    // if the value was stored without its null. A value of more than 2047 bytes fails the query
    // and reads as kNone.
    char data[2048] = {};
    DWORD size = sizeof(data) - 1;
    // An empty name asks for the key's default value, which is where a type library's path is
    // stored.
    LONG r = RegQueryValueExA(k, name.empty() ? 0 : name.c_str(), 0, 0, (BYTE*)data, &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? data : kNone;
}

void SetValue(HKEY root, const char* key, const std::string& name, const std::string& data) {
    HKEY k;
    // In a helper this assertion returns only from the helper: the test is marked as failed but
    // carries on.
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, 0, 0, KEY_ALL_ACCESS, 0, &k, 0), ERROR_SUCCESS);
    // REG_SZ data counts its terminating null, hence the 1 added; an empty string is stored as one
    // byte.
    RegSetValueExA(k, name.c_str(), 0, REG_SZ, (const BYTE*)data.c_str(), (DWORD)data.size() + 1);
    RegCloseKey(k);
}

void DeleteValue(HKEY root, const char* key, const std::string& name) {
    HKEY k;
    if (RegOpenKeyExA(root, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
    RegDeleteValueA(k, name.c_str());
    RegCloseKey(k);
}

std::map<std::string, std::string> Values(HKEY root, const char* key) {
    std::map<std::string, std::string> values;
    HKEY k;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return values;
    char name[256], data[2048];
    for (DWORD i = 0;; i++) {
        // RegEnumValueA overwrites both sizes with the lengths it found, so they are set anew for
        // each value. Otherwise a short value would leave too little room for the next one.
        DWORD n = sizeof(name), size = sizeof(data) - 1;
        ZeroMemory(data, sizeof(data));
        // Any error ends the list, not only the one that says there are no more values.
        if (RegEnumValueA(k, i, name, &n, 0, 0, (BYTE*)data, &size) != ERROR_SUCCESS) break;
        values[name] = data;
    }
    RegCloseKey(k);
    return values;
}

// What the test DLL at path recorded: "EXE|FOLDER" of its registration
// (kNone once unregistered) and its calls, R and U in order.
struct Recorded {
    std::string value, calls;
};
// The DLL's path names the value with its registration, the path with "*" added the value with its
// calls. A DLL that was never called gives kNone and an empty list of calls.
Recorded RecordOf(const std::string& dll) {
    std::string calls = Value(HKEY_CURRENT_USER, kSelfregKey, dll + "*");
    return {Value(HKEY_CURRENT_USER, kSelfregKey, dll), calls == kNone ? "" : calls};
}

std::string Lower(std::string s) {
    // tolower is defined only for unsigned char values and EOF, so a char that may be negative is
    // converted first.
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// The program a registration ran in, without its folder, in lower case.
std::string ProgramOf(const Recorded& r) {
    // "C:\Sys\RegSvr32.exe|C:\bin" gives "regsvr32.exe". Without a bar or backslash, find and
    // rfind return npos; the whole text is kept then, so kNone comes out as it went in.
    std::string exe = r.value.substr(0, r.value.find('|'));
    return Lower(exe.substr(exe.rfind('\\') + 1));
}

std::string FolderOf(const Recorded& r) { return Lower(r.value.substr(r.value.find('|') + 1)); }

std::string CurrentFolder() {
    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    return folder;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Removes the RunOnce values a test added, under both roots.
struct RunOnceGuard {
    std::set<std::string> machine, user;
    // Notes the names present before the test. The guard has to be made before the first command
    // is stored, or that command would count as an old one.
    RunOnceGuard() {
        for (auto& v : Values(HKEY_LOCAL_MACHINE, kRunOnceKey)) machine.insert(v.first);
        for (auto& v : Values(HKEY_CURRENT_USER, kRunOnceKey)) user.insert(v.first);
    }
    ~RunOnceGuard() {
        // Values that were there before stay, whatever their data are now.
        for (auto& v : Added(HKEY_LOCAL_MACHINE)) DeleteValue(HKEY_LOCAL_MACHINE, kRunOnceKey, v.first);
        for (auto& v : Added(HKEY_CURRENT_USER)) DeleteValue(HKEY_CURRENT_USER, kRunOnceKey, v.first);
    }
    // Compares names only: new data under an old name do not show up as added.
    std::map<std::string, std::string> Added(HKEY root) const {
        const std::set<std::string>& had = root == HKEY_LOCAL_MACHINE ? machine : user;
        std::map<std::string, std::string> added;
        for (auto& v : Values(root, kRunOnceKey))
            if (!had.count(v.first)) added.insert(v);
        return added;
    }
};

// The fixture for whole installations. TearDown runs before the members are destroyed, and they go
// in reverse order: the RunOnce values first, the loaded package last.
struct Registration : testing::Test {
    LoadedPackage p;
    PendingRenamesGuard pending;
    RunOnceGuard runOnce;
    std::vector<std::string> dlls;  // whose records to remove afterwards

    void SetUp() override {
        // Clears what an earlier run may have left, so that a value found later was written by
        // this test. TearDown calls SetUp again for the same cleaning.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kTypeLibrary);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, kTypeLibrary);
        RegDeleteTreeA(HKEY_CURRENT_USER, kScriptKey);
        RegDeleteTreeA(HKEY_CURRENT_USER, kRegtlibKey);
    }
    // What an installation leaves open or kept.
    void EndInstall() {
        DiscardKeptFiles();
        // Install ends with this and TearDown calls it again, so the handle is reset after closing
        // and is not closed twice.
        if (gSetup.volumeHandle != INVALID_HANDLE_VALUE) CloseFileHandle(gSetup.volumeHandle);
        gSetup.volumeHandle = INVALID_HANDLE_VALUE;
    }
    void TearDown() override {
        EndInstall();
        for (const std::string& dll : dlls) {
            DeleteValue(HKEY_CURRENT_USER, kSelfregKey, dll);
            DeleteValue(HKEY_CURRENT_USER, kSelfregKey, dll + "*");
        }
        SetUp();
    }
    // Gives the full path of a file in the target folder and notes it for TearDown. A DLL that
    // gets registered without passing through here leaves its record in the registry.
    std::string Target(const std::string& name) {
        std::string path = p.target / name;
        dlls.push_back(path);
        return path;
    }
    // Loads a package of the files; vista picks the way DLLs are registered.
    void Load(const std::vector<FileSpec>& files, bool vista) {
        p.Load(PackageWith(files));
        // Set after p.Load, so that nothing done while loading can change the choice.
        gSetup.isVistaOrLater = vista;
    }
    // Installs the loaded package up to the placing of its kept files; the
    // errorState it ends with.
    int Install() {
        // -1 stands for an installation that could not be prepared, apart from the errorState
        // values returned below.
        if (!PrepareInstallation()) return -1;
        while (InstallStep()) {}
        // Kept files take their places only if all steps went without error. The commit can fail
        // too, so errorState is read after it, and before EndInstall clears up.
        if (gSetup.errorState == 0) CommitKeptFiles();
        int state = gSetup.errorState;
        EndInstall();
        return state;
    }
};

FileSpec Registered(const std::string& path, const std::vector<uint8_t>& data, uint32_t kind = 0) {
    FileSpec f = File(path, data);
    // EF_REGISTER asks for the registration and kind says how: a type library, a registry script,
    // or 0 for a DLL.
    f.flags |= EF_REGISTER;
    f.flags2 |= kind;
    return f;
}

// A file in use the way a running program holds a DLL: readable by others.
struct Held {
    HANDLE h;
    explicit Held(const std::string& path)
        : h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0)) {
        // Sharing is granted for reading only, so while this object lives others can read the file
        // but not write, delete or rename it. The tests put it in a block of its own to release
        // the file before they look at the result.
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    }
    ~Held() { CloseHandle(h); }
};

TEST_F(Registration, DllsAreRegisteredInProcessBeforeVistaAndByRegsvr32From) {
    const std::vector<uint8_t> dll = Component("setupkit-selfreg.dll");
    for (bool vista : {false, true}) {
        SCOPED_TRACE(vista ? "Vista" : "XP");
        // Each way has a name of its own, so the second round starts without an old file or an old
        // record.
        std::string target = Target(vista ? "bin\\vista.dll" : "bin\\xp.dll");
        Load({Registered(vista ? "bin\\vista.dll" : "bin\\xp.dll", dll), File("after.txt", {1})}, vista);
        EXPECT_EQ(Install(), 0);
        EXPECT_EQ(p.Status(0), STATUS_NEW);
        Recorded r = RecordOf(target);
        EXPECT_EQ(r.calls, "R");  // a new file has no old copy to unregister
        if (vista) {
            EXPECT_EQ(ProgramOf(r), "regsvr32.exe") << r.value;
        } else {
            // Before Vista the DLL's function runs inside the installing process, which here is
            // the test program itself.
            EXPECT_EQ(ProgramOf(r), "runtime_tests.exe") << r.value;
            EXPECT_EQ(FolderOf(r), Lower(p.target / "bin")) << "run in the DLL's own folder";
        }

        // Replaced by a newer copy: the old one is unregistered first.
        std::vector<uint8_t> newer = dll;
        // Bytes behind the end of the image do not keep Windows from loading the DLL, so it still
        // registers but differs from the installed copy.
        newer.resize(newer.size() + 512, 0x5A);
        Load({Registered(vista ? "bin\\vista.dll" : "bin\\xp.dll", newer)}, vista);
        EXPECT_EQ(Install(), 0);
        EXPECT_EQ(p.Status(0), STATUS_REPLACED);
        EXPECT_TRUE(ReadAll(target) == newer);
        r = RecordOf(target);
        // R from the first installation, then U for the old copy and R for the new one.
        EXPECT_EQ(r.calls, "RUR");
        EXPECT_NE(r.value, kNone);
    }
}

TEST_F(Registration, ARegistrationThatFaultsLeavesTheInstallationGoing) {
    // A faulting regsvr32 must end at once: no question whether to debug
    // it (Auto 0 asks one), and no debugger to start.
    const char aeDebug[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
    // These settings hold for the whole machine, so their old values are kept and put back at the
    // end.
    std::string autoStart = Value(HKEY_LOCAL_MACHINE, aeDebug, "Auto"), debugger = Value(HKEY_LOCAL_MACHINE, aeDebug, "Debugger");
    SetValue(HKEY_LOCAL_MACHINE, aeDebug, "Auto", "1");
    SetValue(HKEY_LOCAL_MACHINE, aeDebug, "Debugger", "");
    const std::vector<uint8_t> crash = Component("setupkit-selfreg-crash.dll");
    for (bool vista : {false, true}) {
        SCOPED_TRACE(vista ? "Vista" : "XP");
        std::string target = Target(vista ? "vista\\crash.dll" : "xp\\crash.dll");
        Load({Registered(vista ? "vista\\crash.dll" : "xp\\crash.dll", crash),
              Registered(vista ? "vista\\next.dll" : "xp\\next.dll", Component("setupkit-selfreg.dll"))},
             vista);
        // The second DLL comes after the faulting one, so its record shows that the steps behind
        // the fault still ran.
        std::string next = Target(vista ? "vista\\next.dll" : "xp\\next.dll");
        EXPECT_EQ(Install(), 0);
        EXPECT_EQ(RecordOf(target).calls, "R") << "the faulting function ran";
        EXPECT_EQ(RecordOf(next).calls, "R") << "and the installation went on";
        EXPECT_EQ(p.Status(1), STATUS_NEW);

        // Once more by itself: the process's settings are as they were.
        SetCurrentDirectoryA(TempFolder().c_str());
        std::string folder = CurrentFolder();
        // SetErrorMode returns the mode it replaces. Set to 0 here, the mode must still be 0 when
        // the call below puts the old one back.
        UINT mode = SetErrorMode(0);
        SelfRegister(target.c_str(), true);
        EXPECT_EQ(RecordOf(target).calls, "RR");
        EXPECT_EQ(CurrentFolder(), folder);
        EXPECT_EQ(SetErrorMode(mode), 0u) << "the error mode is restored";
    }
    for (auto [name, old] : {std::pair<const char*, std::string>{"Auto", autoStart}, {"Debugger", debugger}}) {
        // A value that was missing before is deleted again, while one that was empty is written
        // back as empty.
        if (old == kNone) DeleteValue(HKEY_LOCAL_MACHINE, aeDebug, name);
        else SetValue(HKEY_LOCAL_MACHINE, aeDebug, name, old);
    }
}

TEST_F(Registration, TypeLibrariesAndRegistryScriptsAreRegistered) {
    const std::string script = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\setupkit-tests\\regscript]\r\n"
                               "\"Merged\"=\"yes\"\r\n";
    Load({Registered("types\\test.tlb", Component("setupkit-test.tlb"), EF2_TYPE_LIBRARY),
          Registered("settings.reg", Text(script), EF2_REGISTRY_SCRIPT)},
         true);
    EXPECT_EQ(Install(), 0);
    // The default value under version 1.0, language 0 and platform win32 is the path of the
    // registered library.
    EXPECT_EQ(Lower(Value(HKEY_CLASSES_ROOT, (std::string(kTypeLibrary) + "\\1.0\\0\\win32").c_str(), "")),
              Lower(p.target / "types\\test.tlb"));
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kScriptKey, "Merged"), "yes");
    // Both files are new and not in use, so nothing has to wait for a restart.
    EXPECT_TRUE(runOnce.Added(HKEY_LOCAL_MACHINE).empty());
}

// Wine has no regtlib: a stand-in in the system folder records its calls.
struct Regtlib {
    std::string path;
    Regtlib() {
        char system[MAX_PATH];
        GetSystemDirectoryA(system, MAX_PATH);
        path = std::string(system) + "\\regtlib.exe";
        EXPECT_TRUE(CopyFileA(BesideTests("regtlib-standin.exe").c_str(), path.c_str(), FALSE));
    }
    ~Regtlib() { DeleteFileA(path.c_str()); }
    static std::string Calls() { return Value(HKEY_CURRENT_USER, kRegtlibKey, "Calls"); }
};

TEST_F(Registration, ATypeLibraryTheSystemCannotLoadGoesToRegtlib) {
    Regtlib regtlib;
    Load({Registered("odd.tlb", Text("not a type library"), EF2_TYPE_LIBRARY)}, true);
    EXPECT_EQ(Install(), 0);
    // Text is no type library, so loading it fails and regtlib is started once, with the path in
    // quotes. The recorder ends each call with a line break, so a second call would show.
    EXPECT_EQ(Regtlib::Calls(), "-q " + Quoted(p.target / "odd.tlb") + "\n");
}

// A target in use is replaced at the restart; its registration waits for
// it where it must, and uses the new copy where it can.
TEST_F(Registration, RegistrationsOfFilesReplacedAtTheRestart) {
    // Made before the first case, so that a call coming too early would be recorded and fail the
    // last check of this test.
    Regtlib regtlib;
    std::vector<uint8_t> dll = Component("setupkit-selfreg.dll"), old = dll;
    // Here the padded copy is the old one and the plain DLL is the new one.
    old.resize(old.size() + 512, 0x5A);
    const std::string oldScript = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\setupkit-tests\\regscript]\r\n"
                                  "\"Which\"=\"old\"\r\n";
    std::string newScript = oldScript;
    // The first "old" in the script is the value's data, as nothing before it contains these
    // letters.
    newScript.replace(newScript.find("old"), 3, "new");
    struct Case {
        const char* name;
        uint32_t kind;
        std::vector<uint8_t> old, now;
        const char* runOnce;  // the command stored, or none
    };
    const Case cases[] = {
        {"component.dll", 0, old, dll, "regsvr32 /s"},
        {"types.tlb", EF2_TYPE_LIBRARY, Text("an older library"), Component("setupkit-test.tlb"), nullptr},
        {"damaged.tlb", EF2_TYPE_LIBRARY, Component("setupkit-test.tlb"), Text("damaged"), "regtlib -q"},
        {"settings.reg", EF2_REGISTRY_SCRIPT, Text(oldScript), Text(newScript), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = Target(c.name);
        Load({Registered(c.name, c.now, c.kind)}, false);
        WriteAll(target, c.old);
        // The old DLL is registered first, so its record starts with R and the U of the
        // installation can be told apart.
        if (c.kind == 0) SelfRegister(target.c_str(), true);
        {
            Held held(target);
            EXPECT_EQ(Install(), 0);
        }
        EXPECT_EQ(p.Status(0), STATUS_DEFERRED);
        // The file on disk is still the old one, so anything registered from the new contents came
        // from the waiting copy.
        EXPECT_TRUE(ReadAll(target) == c.old);
        auto added = runOnce.Added(HKEY_LOCAL_MACHINE);
        if (c.runOnce) {
            ASSERT_EQ(added.size(), 1u);
            // The command names the target and not the temporary copy, because the new file is
            // there by the time the command runs.
            EXPECT_EQ(added.begin()->second, std::string(c.runOnce) + " " + Quoted(target));
        } else {
            EXPECT_TRUE(added.empty()) << added.begin()->second;
        }
        // Taken away in each round, or the next case would count this command as one of its own.
        for (auto& v : added) DeleteValue(HKEY_LOCAL_MACHINE, kRunOnceKey, v.first);
        if (c.kind == 0) {
            EXPECT_EQ(RecordOf(target).calls, "RU") << "the old copy is unregistered at once";
            EXPECT_EQ(RecordOf(target).value, kNone);
        }
        if (c.kind == EF2_REGISTRY_SCRIPT) {
            // A script needs no file left in place, so the new copy is merged at once.
            EXPECT_EQ(Value(HKEY_CURRENT_USER, kScriptKey, "Which"), "new");
        }
        // Registered under the name the new copy has after the restart.
        if (c.kind == EF2_TYPE_LIBRARY && !c.runOnce) {
            EXPECT_EQ(Lower(Value(HKEY_CLASSES_ROOT, (std::string(kTypeLibrary) + "\\1.0\\0\\win32").c_str(), "")),
                      Lower(target));
        }
    }
    EXPECT_EQ(Regtlib::Calls(), kNone) << "a deferred library waits for the restart";
}

TEST_F(Registration, ForcedRegistrationOfAnIdenticalDllInUse) {
    const std::vector<uint8_t> dll = Component("setupkit-selfreg.dll");
    std::string target = Target("same.dll");
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "/F" : "without /F");
        Load({Registered("same.dll", dll)}, false);
        EXPECT_EQ(Install(), 0);
        // Read after the first installation of the round, so only the calls made while the file is
        // in use are compared.
        std::string before = RecordOf(target).calls;
        Load({Registered("same.dll", dll)}, false);
        gSetup.forceRegistration = force;
        {
            Held held(target);
            EXPECT_EQ(Install(), 0);
        }
        // The contents are the same, so the file is skipped with or without the force option; only
        // the registration differs.
        EXPECT_EQ(p.Status(0), STATUS_SKIPPED);
        EXPECT_EQ(RecordOf(target).calls, before + (force ? "R" : ""));
    }
}

TEST_F(Registration, AnOldDllThatCannotBeReplacedIsRegisteredAgain) {
    std::vector<uint8_t> dll = Component("setupkit-selfreg.dll"), newer = dll;
    newer.resize(newer.size() + 512, 0x5A);
    std::string target = Target("component.dll");
    Load({Registered("component.dll", dll)}, false);
    EXPECT_EQ(Install(), 0);
    Load({Registered("component.dll", newer)}, false);
    // The steps of Install are spelled out here, because the test has to step in between the last
    // of them and the commit.
    ASSERT_NE(PrepareInstallation(), 0);
    while (InstallStep()) {}
    // The new copy now waits in a temporary file, whose path the entry points to through
    // FE_KEPT_TEMP_PATH. Deleting that file makes the commit fail.
    ASSERT_EQ(p.Status(0), STATUS_KEPT);
    // The new copy is lost before it can take the old one's place.
    DeleteFileA((const char*)(uintptr_t)GetU32(p.Entry(0) + FE_KEPT_TEMP_PATH));
    CommitKeptFiles();
    EXPECT_EQ(gSetup.errorState, 22);
    EXPECT_TRUE(ReadAll(target) == dll);
    // R from the first installation, U before the replacement was tried, and R again because the
    // old DLL stayed in place.
    EXPECT_EQ(RecordOf(target).calls, "RUR");
    EXPECT_NE(RecordOf(target).value, kNone);
}

TEST_F(Registration, ARegistrationMakesTheInstallationLookAtFoldersAgain) {
    // A component's code may make files in a folder the pass saw empty.
    ResetContext();
    std::string dll = Target("selfreg.dll");
    WriteAll(dll, Component("setupkit-selfreg.dll"));
    std::string later = p.target / "made\\later.txt";
    // This look is what makes the pass remember that the folder holds nothing; without it the next
    // one would find the file.
    EXPECT_EQ(LookAtTarget(later.c_str()), INVALID_FILE_ATTRIBUTES);
    CreateDirectoryA((p.target / "made").c_str(), 0);
    WriteAll(later, {1});
    EXPECT_EQ(LookAtTarget(later.c_str()), INVALID_FILE_ATTRIBUTES) << "the pass knows the folder as empty";
    // Registering drops what was remembered, so the look below goes to the disk again.
    SelfRegister(dll.c_str(), true);
    EXPECT_NE(LookAtTarget(later.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(RunOnce, CommandsTakeTheNextFreeName) {
    RunOnceGuard guard;
    for (int i = 0; i < 100; i++) {  // names of earlier runs would shift the numbers
        char name[16];
        // Pads the number to three digits: 7 gives "ZRLaunch007".
        wsprintfA(name, "ZRLaunch%3.3d", i);
        if (guard.machine.count(name)) GTEST_SKIP() << name << " is taken in this prefix";
    }
    const std::string longCommand(600, 'x');  // longer than any buffer a reader might use
    struct Case {
        const char* what;
        std::map<std::string, std::string> taken;
        uint32_t counter;
        const char* name;  // the one written, or none
    };
    const Case cases[] = {
        {"none taken", {}, 0, "ZRLaunch000"},
        {"two taken", {{"ZRLaunch000", "a"}, {"ZRLaunch001", "b"}}, 0, "ZRLaunch002"},
        {"one with a long value", {{"ZRLaunch000", longCommand}}, 0, "ZRLaunch001"},
        {"counter further on", {}, 7, "ZRLaunch007"},
        {"counter at the end", {}, 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetContext();
        // The counter is the first number tried. At 7 the name is ZRLaunch007 although the lower
        // ones are free, and at 100 no name is left.
        gSetup.runOnceCounter = c.counter;
        for (auto& v : c.taken) SetValue(HKEY_LOCAL_MACHINE, kRunOnceKey, v.first, v.second);
        // Expected for the last case as well, where nothing is stored.
        EXPECT_TRUE(AddRunOnceCommand("regsvr32 /s", "C:\\Program Files\\A\\b.dll"));
        auto added = guard.Added(HKEY_LOCAL_MACHINE);
        for (auto& v : c.taken) {
            // If the value had vanished, the index would add an empty entry and the comparison
            // would fail. Erasing it then leaves only what the call itself stored.
            EXPECT_EQ(added[v.first], v.second) << "kept";
            added.erase(v.first);
        }
        if (c.name) {
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added.begin()->first, c.name);
            EXPECT_EQ(added.begin()->second, "regsvr32 /s \"C:\\Program Files\\A\\b.dll\"");
        } else {
            EXPECT_TRUE(added.empty());
        }
        // The next case needs these names free again, or its numbers would shift.
        for (auto& v : guard.Added(HKEY_LOCAL_MACHINE)) DeleteValue(HKEY_LOCAL_MACHINE, kRunOnceKey, v.first);
    }

    // One counter for the whole run; a command without a path stands alone.
    ResetContext();
    EXPECT_TRUE(AddRunOnceCommand("first", 0));
    EXPECT_TRUE(AddRunOnceCommand("second", 0));
    EXPECT_EQ(guard.Added(HKEY_LOCAL_MACHINE),
              (std::map<std::string, std::string>{{"ZRLaunch000", "first"}, {"ZRLaunch001", "second"}}));
    // The counter stands at the next number to try, one behind the last name used.
    EXPECT_EQ(gSetup.runOnceCounter, 2u);
    // What does not fit is not cut short: nothing is stored.
    EXPECT_FALSE(AddRunOnceCommand(longCommand.c_str(), 0));
    // Still the two commands from above, with no shortened third one.
    EXPECT_EQ(guard.Added(HKEY_LOCAL_MACHINE).size(), 2u);
}

// Where HKEY_LOCAL_MACHINE's RunOnce key cannot be written, as for a user
// without administrator rights, the command goes under HKEY_CURRENT_USER.
TEST(RunOnce, WithoutTheMachineKeyTheUsersKeyTakesTheCommand) {
    RunOnceGuard guard;
    HKEY key;
    // Rights are checked when a key is opened, so this handle can still put the old access list
    // back after the new one denies access. It has to stay open until then.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, READ_CONTROL | WRITE_DAC, &key), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR saved = 0;
    PACL dacl = 0, denied = 0;
    // dacl points into the memory of saved, so saved may be freed only after the list has been
    // restored.
    ASSERT_EQ(GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, 0, 0, &dacl, 0, &saved), ERROR_SUCCESS);
    EXPLICIT_ACCESSA deny = {};
    deny.grfAccessPermissions = KEY_QUERY_VALUE | KEY_SET_VALUE;
    deny.grfAccessMode = DENY_ACCESS;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    deny.Trustee.ptstrName = (char*)"EVERYONE";
    // Builds a new list from the old one plus the denial; it has its own memory and is freed
    // separately.
    ASSERT_EQ(SetEntriesInAclA(1, &deny, dacl, &denied), ERROR_SUCCESS);
    ASSERT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, 0, 0, denied, 0), ERROR_SUCCESS);
    HKEY probe;
    // Some systems grant the access in spite of the list. The probe finds that out while the
    // denial is in force.
    bool refused = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &probe) != ERROR_SUCCESS;
    if (!refused) RegCloseKey(probe);

    ResetContext();
    bool stored = AddRunOnceCommand("regsvr32 /s", "C:\\a.dll");
    // Restored before anything is checked, so a failed assertion cannot leave the key locked.
    // Reading is denied as well, so without this the machine's list would look empty below even if
    // the command had gone there.
    SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, 0, 0, dacl, 0);
    LocalFree(denied);
    LocalFree(saved);
    RegCloseKey(key);
    // In this case the command went under the machine's key, and the guard removes it when the
    // test returns.
    if (!refused) GTEST_SKIP() << "this system lets the key be written whatever it says";
    EXPECT_TRUE(stored);
    EXPECT_TRUE(guard.Added(HKEY_LOCAL_MACHINE).empty());
    auto added = guard.Added(HKEY_CURRENT_USER);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.begin()->second, "regsvr32 /s \"C:\\a.dll\"");
}

}  // namespace
