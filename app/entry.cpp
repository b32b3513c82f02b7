// Process entry of the stub. The stub is linked without the C runtime's
// start-up code, so this does the little of it that the program needs: run
// the constructors of static objects, find the command line tail and the
// show state, call WinMain and end the process with its result.
#include <windows.h>

extern "C" {
typedef void (*StaticConstructor)();
// Laid out by the linker: -1 or a count, the constructors, then 0.
extern StaticConstructor __CTOR_LIST__[];
}

static void RunStaticConstructors() {
    int count = 1;
    while (__CTOR_LIST__[count]) count++;
    // Reverse order, as the C runtime does: the linker lists them backwards.
    while (--count > 0) __CTOR_LIST__[count]();
}

// The command line without the program name, as the C runtime hands it to
// WinMain: a quoted name ends at the closing quote, an unquoted one at the
// first blank; blanks after it are skipped.
static char* CommandLineTail(char* p) {
    if (*p == '"') {
        while (*++p && *p != '"') {}
        if (*p == '"') p++;
    } else {
        while ((unsigned char)*p > ' ') p++;
    }
    while (*p && (unsigned char)*p <= ' ') p++;
    return p;
}

// The loader calls this with a stack that is only 4-byte aligned. Nothing in
// the program calls it, so whole-program optimisation is told to keep it.
extern "C" __attribute__((force_align_arg_pointer, noreturn, used, externally_visible)) void WinMainCRTStartup() {
    RunStaticConstructors();
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, CommandLineTail(GetCommandLineA()), show));
}
