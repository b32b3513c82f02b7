#include "system/registration.h"
#include "app/context.h"
#include "app/memory.h"
#include "app/startup.h"
#include "install/folders.h"
#include "install/rules.h"
#include "system/path_variables.h"
#include "system/programs.h"
#include <oaidl.h>

// Calls function (no arguments) with an exception handler of its own in
// the chain, so that a component that faults while it registers cannot end
// the setup; the compiler has no structured exception handling without
// exceptions. The registration record on the stack is extended by the
// frame pointer and the address to resume at, which the handler puts into
// the faulting thread's context. Returns 1 after a fault, else 0.
extern "C" int CallGuarded(FARPROC function, void* handler);
asm(R"(
    .text
    .globl _CallGuarded
_CallGuarded:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl $1f
    pushl %ebp
    pushl 12(%ebp)
    pushl %fs:0
    movl %esp, %fs:0
    call *8(%ebp)
    xorl %eax, %eax
    jmp 2f
1:  movl $1, %eax
2:  leal -28(%ebp), %esp
    popl %fs:0
    addl $12, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

const char kRunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

struct GuardRecord {
    void* previous;
    void* handler;
    DWORD frame;   // ebp of CallGuarded
    DWORD resume;  // where CallGuarded goes on after a fault
};

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* exception, void* established, CONTEXT* context, void*) {
    if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    const GuardRecord* record = (const GuardRecord*)established;
    context->Esp = (DWORD)(uintptr_t)record;
    context->Ebp = record->frame;
    context->Eip = record->resume;
    return ExceptionContinueExecution;
}

// The full path of a program of the system folder, else of the Windows
// folder (regedit). A setup often runs from a downloads folder, and a
// program started by its bare name is looked for beside the setup first.
bool SystemProgram(char* out, const char* name) {
    for (int folder = 0; folder < 2; folder++) {
        UINT n = folder == 0 ? GetSystemDirectoryA(out, PATH_SIZE) : GetWindowsDirectoryA(out, PATH_SIZE);
        if (n == 0 || n + 2 + StrLen(name) > PATH_SIZE) continue;
        AppendString(out, "\\", PATH_SIZE);
        AppendString(out, name, PATH_SIZE);
        if (GetFileAttributesA(out) != INVALID_FILE_ATTRIBUTES) return true;
    }
    return false;
}

// Runs a registration tool of the system on path and waits for it; its
// result is not known.
void RunTool(const char* name, const char* option, const char* path) {
    char program[PATH_SIZE], arguments[WORK_PATH_SIZE];
    CopyString(arguments, option, sizeof(arguments));
    if (SystemProgram(program, name) && AppendQuoted(arguments, sizeof(arguments), path))
        RunProgram(program, arguments, true);
}

bool ToWide(const char* text, WCHAR* out) { return MultiByteToWideChar(CP_ACP, 0, text, -1, out, PATH_SIZE) > 0; }

// Registers the type library in the file copy under the name of the
// target: a library read from the new copy of a file that replaces its
// target at the restart must not be registered at the copy's passing name.
bool RegisterTypeLibrary(const char* copy) {
    HMODULE oleaut = LoadSystemLibrary("oleaut32.dll");
    if (!oleaut) return false;
    typedef HRESULT(WINAPI * LoadFn)(LPCOLESTR, REGKIND, ITypeLib**);
    typedef HRESULT(WINAPI * RegisterFn)(ITypeLib*, LPCOLESTR, LPCOLESTR);
    LoadFn load = (LoadFn)(void*)GetProcAddress(oleaut, "LoadTypeLibEx");
    RegisterFn registerLibrary = (RegisterFn)(void*)GetProcAddress(oleaut, "RegisterTypeLib");
    WCHAR source[PATH_SIZE], target[PATH_SIZE];
    bool registered = false;
    ITypeLib* library;
    if (load && registerLibrary && ToWide(copy, source) && ToWide(gSetup.workPath, target) &&
        SUCCEEDED(load(source, REGKIND_NONE, &library))) {
        registered = SUCCEEDED(registerLibrary(library, target, 0));
        library->Release();
    }
    FreeLibrary(oleaut);
    return registered;
}

// regsvr32 runs the DLL's function in a process of its own; false when it
// could not be started.
bool RunRegsvr32(const char* path, bool reg) {
    char program[PATH_SIZE], command[WORK_PATH_SIZE];
    command[0] = 0;
    if (!SystemProgram(program, "regsvr32.exe") || !AppendQuoted(command, sizeof(command), program)) return false;
    AppendString(command, reg ? " /s " : " /u /s ", sizeof(command));
    if (!AppendQuoted(command, sizeof(command), path)) return false;
    STARTUPINFOA startup;
    ZeroBytes(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(0, command, 0, 0, TRUE, NORMAL_PRIORITY_CLASS, 0, 0, &startup, &process)) return false;
    // Waiting on the handle: polling the exit code would take a program
    // that ends with code 259 for one still running.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void RegisterInProcess(const char* path, bool reg) {
    // The DLL's code may look for its files in the current folder; the
    // DLLs it depends on are found beside it by the altered search path.
    char folder[PATH_SIZE];
    EnterFolderOf(path, folder);
    HMODULE module = LoadLibraryExA(path, 0, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module) {
        FARPROC function = GetProcAddress(module, reg ? "DllRegisterServer" : "DllUnregisterServer");
        if (function) CallGuarded(function, (void*)GuardHandler);
        FreeLibrary(module);
    }
    if (folder[0]) SetCurrentDirectoryA(folder);
}

// The new file of an entry whose target holds the old one until the restart.
const char* NewCopy(const uint8_t* entry) {
    const char* kept = (const char*)(uintptr_t)GetU32(entry + FE_KEPT_TEMP_PATH);
    if (kept && kept[0]) return kept;
    return gSetup.tempPath[0] ? gSetup.tempPath : gSetup.workPath;
}

}  // namespace

void SelfRegister(const char* path, bool reg) {
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    if (!gSetup.isVistaOrLater || !RunRegsvr32(path, reg)) RegisterInProcess(path, reg);
    SetErrorMode(mode);
    // The component's code may have made files in folders that the
    // installation's pass has seen empty.
    ForgetTargetFolder();
}

bool AddRunOnceCommand(const char* command, const char* path) {
    // A command cut short would do something else at the next logon.
    char value[WORK_PATH_SIZE];
    if (StrLen(command) + 1 >= sizeof(value)) return false;
    CopyString(value, command, sizeof(value));
    if (path && (AppendString(value, " ", sizeof(value)), !AppendQuoted(value, sizeof(value), path))) return false;
    HKEY key;
    const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, 0, 0, access, 0, &key, 0) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_CURRENT_USER, kRunOnceKey, 0, 0, 0, access, 0, &key, 0) != ERROR_SUCCESS)
        return false;
    bool stored = true;
    while (gSetup.runOnceCounter < 100) {
        char name[16];
        wsprintfA(name, "ZRLaunch%3.3d", gSetup.runOnceCounter++);
        // A name in use belongs to somebody else, whatever its value's length.
        if (RegQueryValueExA(key, name, 0, 0, 0, 0) == ERROR_SUCCESS) continue;
        stored = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, StrLen(value) + 1) == ERROR_SUCCESS;
        break;
    }
    RegCloseKey(key);
    return stored;
}

bool RegisterComponent(const uint8_t* entry) {
    uint32_t flags2 = GetU32(entry + FE_FLAGS2);
    uint16_t status = InstallStatus(entry);
    bool deferred = status == STATUS_DEFERRED;
    // Until the restart the target holds the old file.
    const char* copy = deferred ? NewCopy(entry) : gSetup.workPath;
    const char* command = 0;
    if (flags2 & EF2_REGISTRY_SCRIPT) {
        RunTool("regedit.exe", "-s ", copy);  // merged at once, also for the restart
    } else if (flags2 & EF2_TYPE_LIBRARY) {
        if (!RegisterTypeLibrary(copy)) {
            if (deferred) command = "regtlib -q";
            else RunTool("regtlib.exe", "-q ", gSetup.workPath);
        }
    } else if (deferred) {
        command = "regsvr32 /s";
    } else if (status == STATUS_REPLACED || status == STATUS_NEW ||
               (status == STATUS_SKIPPED && gSetup.forceRegistration)) {
        SelfRegister(gSetup.workPath, true);
    }
    ForgetTargetFolder();
    if (!command) return true;
    bool stored = AddRunOnceCommand(command, gSetup.workPath);
    // The old DLL stays in place until the restart, registered no more.
    if (stored && !(flags2 & (EF2_REGISTRY_SCRIPT | EF2_TYPE_LIBRARY))) SelfRegister(gSetup.workPath, false);
    return stored;
}
