// SharedDLLs counts and font registration of installed files.
#include "install/shared_files.h"
#include "app/context.h"
#include "app/memory.h"
#include "package/file_io.h"

namespace {

const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char kFontsNT[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char kFonts9x[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
const char kTrueType[] = " (TrueType)";
const uint32_t MAX_TABLE_RECORDS = 40;
const uint32_t TAG_NAME = 0x6E616D65;  // "name"

uint32_t BigEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    while (n--) v = v << 8 | *p++;
    return v;
}

// n bytes at offset, only when the file holds all of them.
bool ReadAt(HANDLE h, uint32_t fileSize, uint32_t offset, void* buffer, uint32_t n) {
    return offset <= fileSize && n <= fileSize - offset && SeekFromStart(h, offset) == offset &&
           ReadExact(h, buffer, n) == 0;
}

// Registers (add) or unregisters the font at path with the running system
// and under the Fonts key, then tells every window.
void ChangeFont(const char* path, bool add) {
    char name[FONT_NAME_SIZE];
    ReadFontFullName(path, name);
    if (add) AddFontResourceA(path);
    else RemoveFontResourceA(path);
    HKEY key;
    if (name[0] && RegOpenKeyExA(HKEY_LOCAL_MACHINE, gSetup.isWindowsNT ? kFontsNT : kFonts9x, 0, KEY_SET_VALUE,
                                 &key) == ERROR_SUCCESS) {
        AppendString(name, kTrueType, FONT_NAME_SIZE);
        const char* file = FindLastChar(path, '\\');
        file = file ? file + 1 : path;
        if (add) RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)file, StrLen(file) + 1);
        else RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
    // One hung window must not hold the installation.
    DWORD_PTR ignored;
    SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
}

}  // namespace

void IncrementSharedDllCount(const char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    DWORD type, count = 0, size = sizeof(count);
    LONG found = RegQueryValueExA(key, path, 0, &type, (BYTE*)&count, &size);
    if (found == ERROR_FILE_NOT_FOUND) type = REG_DWORD;
    // A count that is not a 4-byte number belongs to someone else's
    // convention: it stays as it is (the uninstaller leaves it too, and so
    // keeps the file).
    if (found == ERROR_FILE_NOT_FOUND ||
        (found == ERROR_SUCCESS && size == sizeof(count) && (type == REG_DWORD || type == REG_BINARY))) {
        count++;
        RegSetValueExA(key, path, 0, type, (const BYTE*)&count, sizeof(count));
    }
    RegCloseKey(key);
}

void ReadFontFullName(const char* path, char* buffer) {
    buffer[0] = 0;
    HANDLE h = OpenExistingFile(path, OPEN_READ);
    if (h == INVALID_HANDLE_VALUE) return;
    uint32_t fileSize = GetFileLength(h), table = 0;
    uint8_t b[16];
    bool ok = ReadAt(h, fileSize, 0, b, 12);
    uint32_t tables = ok ? BigEndian(b + 4, 2) : 0;
    if (tables > MAX_TABLE_RECORDS) tables = MAX_TABLE_RECORDS;
    for (uint32_t i = 0; i < tables && !table; i++) {
        if (!ReadAt(h, fileSize, 12 + 16 * i, b, 16)) break;
        if (BigEndian(b, 4) == TAG_NAME) table = BigEndian(b + 8, 4);
    }
    if (table && ReadAt(h, fileSize, table, b, 6)) {
        uint32_t count = BigEndian(b + 2, 2), storage = table + BigEndian(b + 4, 2);
        // Any record or string outside the file makes the whole table
        // untrustworthy: no name rather than a piece of another one.
        for (uint32_t i = 0; i < count; i++) {
            if (!ReadAt(h, fileSize, table + 6 + 12 * i, b, 12)) {
                buffer[0] = 0;
                break;
            }
            if (BigEndian(b, 2) != 1 || BigEndian(b + 6, 2) != 4) continue;
            uint32_t length = BigEndian(b + 8, 2), at = storage + BigEndian(b + 10, 2);
            uint8_t probe;
            // The whole string must be in the file; a longer name than the
            // buffer takes is cut so that its suffix still fits.
            if (length && !ReadAt(h, fileSize, at + length - 1, &probe, 1)) {
                buffer[0] = 0;
                break;
            }
            if (length > FONT_NAME_SIZE - sizeof(kTrueType)) length = FONT_NAME_SIZE - sizeof(kTrueType);
            if (!ReadAt(h, fileSize, at, buffer, length)) length = 0;
            buffer[length] = 0;
        }
    }
    CloseFileHandle(h);
}

void InstallFont(const char* path) { ChangeFont(path, true); }
void RemoveFont(const char* path) { ChangeFont(path, false); }
