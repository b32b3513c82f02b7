#include "system/entries.h"
#include "app/context.h"
#include "app/extension.h"
#include "app/memory.h"
#include "format/entries.h"
#include "package/file_io.h"
#include "system/path_variables.h"
#include "system/shortcuts.h"
#include "system/target_path.h"

HKEY RegistryRoot(uint32_t index) {
    if (index == ROOT_MACHINE_OR_USER) index = ROOT_LOCAL_MACHINE;
    if (index > ROOT_USERS) index = ROOT_CURRENT_USER;
    return (HKEY)(ULONG_PTR)(0x80000000u + index);  // HKEY_CLASSES_ROOT + index
}

LONG DeleteKeyTree(HKEY root, const char* key) {
    if (!key || !key[0]) return ERROR_BADKEY;
    HKEY k;
    LONG result = RegOpenKeyExA(root, key, 0, KEY_ENUMERATE_SUB_KEYS | DELETE, &k);
    if (result != ERROR_SUCCESS) return result;
    char name[1024];
    for (;;) {
        DWORD length = sizeof(name);
        result = RegEnumKeyExA(k, 0, name, &length, 0, 0, 0, 0);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result == ERROR_SUCCESS) result = DeleteKeyTree(k, name);
        if (result != ERROR_SUCCESS) {
            RegCloseKey(k);
            return result;
        }
    }
    result = RegDeleteKeyA(root, key);
    RegCloseKey(k);
    return result;
}

namespace {

// The value of a decimal text as the C function atol reads it (leading
// blanks, an optional sign, digits), cut to 32 bits.
uint32_t ParseDecimal(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    uint32_t value = 0;
    for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + (uint32_t)(*s - '0');
    return negative ? 0u - value : value;
}

// Turns the ":hex:" notation in buffer into its bytes, written from the
// buffer's start (they never catch up with the text they come from);
// returns how many there are.
uint32_t ParseBinary(char* buffer) {
    const char* s = buffer + 5;  // behind ":hex:"
    uint8_t* out = (uint8_t*)buffer;
    uint32_t n = 0;
    while (*s) {
        int high = HexDigit(*s++);
        if (high < 0) high = 0;
        int value = high;
        if (*s && *s != ',') {
            int low = HexDigit(*s++);
            if (low >= 0) value = high * 16 + low;
        }
        out[n++] = (uint8_t)value;
        while (*s == ' ' || *s == ',') s++;
    }
    return n;
}

// An entry's text with its variables expanded, in a buffer with room for
// twice that length plus one (at least `least` bytes), so that the
// extension DLL can lengthen it in place. Null when out of memory.
struct Expanded {
    char* text;
    uint32_t length, capacity;
};

Expanded Expand(const char* text, uint32_t least) {
    Expanded e;
    e.length = ExpandPathVariables(0, text, EXPAND_WORK_SIZE);
    e.capacity = 2 * e.length + 1;
    if (e.capacity < least) e.capacity = least;
    e.text = (char*)AllocZeroed(e.capacity);
    if (e.text) ExpandPathVariables(e.text, text, e.length + 1);
    return e;
}

typedef void (*ApplyEntry)(const EntryView& e);

// Applies every record of the current set's block of one kind, in order.
// The loader has descrambled and checked the block.
void ApplyEach(uint16_t id, uint8_t* const* bodies, const uint32_t* sizes, ApplyEntry apply) {
    int set = gSetup.currentLanguage;
    if (bodies[set] && !gSetup.previewMode) ForEachEntry(id, ByteView{bodies[set], sizes[set]}, apply);
}

void ApplyIniEntry(const EntryView& e) {
    char* path = gSetup.workPath;
    ResolveFileReference(e.file);
    if (!path[0]) return;
    if (e.flags & INIF_KEEP_EXISTING) {
        // The read is cut to the buffer, so any value that is not empty,
        // however long, gives a non-zero count.
        char probe[20];
        if (GetPrivateProfileStringA(e.section, e.key, "", probe, sizeof(probe), path)) return;
    }
    Expanded value = Expand(e.value, 1);
    if (!value.text) return;
    IniEntryRecord record = {path, e.section, e.key, value.text};
    CallExtension(EXT_INI_ENTRY, (uint32_t)(uintptr_t)&record, 0);
    WritePrivateProfileStringA(e.section, e.key, value.text, path);
    WritePrivateProfileStringA(0, 0, 0, path);  // flushes the cached file
    FreeMemory(value.text);
}

// A value that exists is kept, unless it is an empty text or, for a
// number, zero. ERROR_MORE_DATA means it exists and is longer than the probe.
bool KeepsExistingValue(HKEY root, const EntryView& e) {
    HKEY k;
    if (RegOpenKeyExA(root, e.key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    uint8_t probe[20];
    ZeroBytes(probe, sizeof(probe));
    bool number = (e.flags & REGF_NUMBER) != 0;
    DWORD size = number ? 4 : sizeof(probe);
    LONG result = RegQueryValueExA(k, e.name, 0, 0, probe, &size);
    RegCloseKey(k);
    if (result == ERROR_MORE_DATA) return true;
    return result == ERROR_SUCCESS && (number ? GetU32(probe) != 0 : probe[0] != 0);
}

void ApplyRegistryEntry(const EntryView& e) {
    HKEY root = RegistryRoot(e.root);
    if (e.root == ROOT_MACHINE_OR_USER && !IsMachineWritable()) root = HKEY_CURRENT_USER;
    if (e.flags & REGF_DELETE) {
        if (e.name[0]) {
            HKEY k;
            if (RegOpenKeyExA(root, e.key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
            RegDeleteValueA(k, e.name);
            RegCloseKey(k);
        } else if (gSetup.isWindowsNT) {
            DeleteKeyTree(root, e.key);
        } else if (e.key[0]) {
            RegDeleteKeyA(root, e.key);  // takes the sub-keys along on Windows 9x
        }
        return;
    }
    if ((e.flags & REGF_KEEP_EXISTING) && KeepsExistingValue(root, e)) return;
    Expanded data = Expand(e.value, 4);
    if (!data.text) return;
    uint32_t type = REG_SZ, size = data.length;
    if (e.flags & REGF_NUMBER) {
        PutU32((uint8_t*)data.text, ParseDecimal(data.text));
        type = REG_DWORD;
        size = 4;
    } else if (StartsWithNoCase(data.text, ":hex:")) {
        type = REG_BINARY;
        size = ParseBinary(data.text);
    }
    RegistryEntryRecord record = {root, e.key, e.name, type, data.text, size};
    CallExtension(EXT_REGISTRY_ENTRY, (uint32_t)(uintptr_t)&record, 0);
    // A text is written with its NUL; nothing is read past the buffer,
    // whatever length the extension gave back.
    uint32_t nul = record.type == REG_SZ ? 1 : 0;
    size = record.size > data.capacity - nul ? data.capacity - nul : record.size;
    HKEY k;
    if (RegCreateKeyA(root, e.key, &k) == ERROR_SUCCESS) {
        RegSetValueExA(k, e.name, 0, record.type, (const BYTE*)data.text, size + nul);
        RegCloseKey(k);
    }
    FreeMemory(data.text);
}

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (a[i] != b[i]) return false;
    return true;
}

// The position right after the pattern's first occurrence in the file.
// The file is read in a window that slides by half its size; a pattern
// longer than that half is only found within one window.
bool FindPattern(HANDLE file, const uint8_t* pattern, uint32_t n, uint32_t* position) {
    uint8_t* window = (uint8_t*)AllocZeroed(EDIT_SEARCH_WINDOW);
    if (!window) return false;
    uint32_t length = GetFileLength(file);
    uint32_t have = length < (uint32_t)EDIT_SEARCH_WINDOW ? length : (uint32_t)EDIT_SEARCH_WINDOW;
    uint32_t remaining = length - have, base = 0;
    bool found = false;
    SeekFromStart(file, 0);
    if (ReadExact(file, window, have) == 0) {
        for (;;) {
            uint32_t starts = have >= n ? have - n + 1 : 0;  // never past the window
            if (remaining && starts > EDIT_SEARCH_STEP) starts = EDIT_SEARCH_STEP;
            for (uint32_t s = 0; s < starts && !found; s++)
                if (SameBytes(window + s, pattern, n)) {
                    *position = base + s + n;
                    found = true;
                }
            if (found || !remaining) break;
            MoveBytes(window, window + EDIT_SEARCH_STEP, EDIT_SEARCH_STEP);
            base += EDIT_SEARCH_STEP;
            uint32_t more = remaining < (uint32_t)EDIT_SEARCH_STEP ? remaining : (uint32_t)EDIT_SEARCH_STEP;
            if (ReadExact(file, window + EDIT_SEARCH_STEP, more) != 0) break;
            remaining -= more;
            have = EDIT_SEARCH_STEP + more;
        }
    }
    FreeMemory(window);
    return found;
}

// Where the text goes: false when the record has no place in this file.
bool EditPosition(HANDLE file, const EntryView& e, uint32_t* position) {
    if (e.flags & EDITF_APPEND) {
        *position = GetFileLength(file);
        if ((e.flags & EDITF_NEW_LINE) && *position >= 2) {
            uint8_t last[2];
            SeekFromStart(file, *position - 2);
            if (ReadExact(file, last, 2) != 0) return false;
            bool lineEnds = (last[0] == '\r' && last[1] == '\n') || (last[0] == '\n' && last[1] == '\r');
            if (!lineEnds) {
                if (WriteExact(file, "\r\n", 2) != 0) return false;
                *position += 2;
            }
        }
        return true;
    }
    if (e.offset != EDIT_NO_OFFSET) {
        *position = e.offset;
        return true;
    }
    return e.patternLength && FindPattern(file, e.pattern, e.patternLength, position);
}

void ApplyFileEdit(const EntryView& e) {
    char* path = gSetup.workPath;
    ResolveFileReference(e.file);
    Expanded text = Expand(e.value, 1);
    if (!text.text) return;
    // A text that expands to nothing leaves the file alone; an empty path
    // opens and creates nothing.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (text.length) {
        file = OpenExistingFile(path, OPEN_READ_WRITE);
        // Only a missing file is created: one that exists but cannot be
        // opened is never emptied.
        if (file == INVALID_HANDLE_VALUE && (e.flags & EDITF_APPEND))
            file = CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
    }
    uint32_t position;
    if (file != INVALID_HANDLE_VALUE) {
        if (EditPosition(file, e, &position)) {
            FileEditRecord record = {path, position, text.text, text.length};
            CallExtension(EXT_FILE_EDIT, (uint32_t)(uintptr_t)&record, 0);
            // Nothing is written from past the buffer, whatever the extension gave back.
            uint32_t length = record.length > text.capacity ? text.capacity : record.length;
            if (length) {
                SeekFromStart(file, record.position);
                WriteExact(file, text.text, length);
            }
        }
        CloseFileHandle(file);
    }
    FreeMemory(text.text);
}

}  // namespace

void ApplyIniEntries() { ApplyEach(BLOCK_INI_ENTRIES, gSetup.iniEntries, gSetup.iniEntriesSize, ApplyIniEntry); }

void ApplyRegistryEntries() {
    ApplyEach(BLOCK_REGISTRY_ENTRIES, gSetup.registryEntries, gSetup.registryEntriesSize, ApplyRegistryEntry);
}

void ApplyFileEdits() { ApplyEach(BLOCK_FILE_EDITS, gSetup.fileEdits, gSetup.fileEditsSize, ApplyFileEdit); }
