/* The install benchmark's yardstick: inflates the file data of a setup
   program into files and does nothing else, with the stub's own inflate
   and the same 8 KiB input and 32 KiB output buffers.
     inflate-plain PLAN
   PLAN is a text file: the setup program's path on the first line, the
   target folder on the second, then one line per file:
     <position of its stored data in the setup program> <stored size> <relative path>
   Exit code 0, or 1 with a message on the first failure. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zlib.h"

enum { IN_SIZE = 8192, OUT_SIZE = 32768 };

static voidpf Alloc(voidpf opaque, uInt items, uInt size) {
    (void)opaque;
    return calloc(items, size);
}

static void Free(voidpf opaque, voidpf p) {
    (void)opaque;
    free(p);
}

static int Fail(const char* what, const char* path) {
    fprintf(stderr, "inflate-plain: %s %s (error %lu)\n", what, path, GetLastError());
    return 1;
}

static void Chomp(char* s) {
    size_t n = strlen(s);
    while (n && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = 0;
}

/* Creates every folder of path up to its last backslash. */
static void MakeFolders(char* path) {
    for (char* p = path + 3; *p; p++)
        if (*p == '\\') {
            *p = 0;
            CreateDirectoryA(path, NULL);
            *p = '\\';
        }
}

static int Inflate(HANDLE in, DWORD stored, HANDLE out, unsigned char* ibuf, unsigned char* obuf) {
    z_stream z;
    memset(&z, 0, sizeof z);
    z.zalloc = Alloc;
    z.zfree = Free;
    if (inflateInit(&z) != Z_OK) return 0;
    int r = Z_OK;
    DWORD left = stored, n;
    while (r == Z_OK) {
        if (z.avail_in == 0 && left) {
            DWORD chunk = left < IN_SIZE ? left : IN_SIZE;
            if (!ReadFile(in, ibuf, chunk, &n, NULL) || n != chunk) break;
            left -= chunk;
            z.next_in = ibuf;
            z.avail_in = chunk;
        }
        z.next_out = obuf;
        z.avail_out = OUT_SIZE;
        r = inflate(&z, left ? Z_NO_FLUSH : Z_FINISH);
        DWORD have = OUT_SIZE - z.avail_out;
        if (have && (!WriteFile(out, obuf, have, &n, NULL) || n != have)) break;
        if (r == Z_BUF_ERROR && !left && have) r = Z_OK;
    }
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

int main(int argc, char** argv) {
    static char setup[MAX_PATH], folder[MAX_PATH], line[4 * MAX_PATH], target[2 * MAX_PATH];
    if (argc != 2) {
        fprintf(stderr, "usage: inflate-plain PLAN\n");
        return 2;
    }
    FILE* plan = fopen(argv[1], "r");
    if (!plan || !fgets(setup, sizeof setup, plan) || !fgets(folder, sizeof folder, plan)) return Fail("cannot read", argv[1]);
    Chomp(setup);
    Chomp(folder);
    HANDLE in = CreateFileA(setup, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (in == INVALID_HANDLE_VALUE) return Fail("cannot open", setup);
    unsigned char* ibuf = malloc(IN_SIZE);
    unsigned char* obuf = malloc(OUT_SIZE);
    unsigned long files = 0;
    while (fgets(line, sizeof line, plan)) {
        unsigned long at, stored;
        int used = 0;
        Chomp(line);
        if (sscanf(line, "%lu %lu %n", &at, &stored, &used) != 2 || !used) return Fail("bad plan line:", line);
        snprintf(target, sizeof target, "%s\\%s", folder, line + used);
        MakeFolders(target);
        HANDLE out = CreateFileA(target, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (out == INVALID_HANDLE_VALUE) return Fail("cannot create", target);
        unsigned char method = 0;
        DWORD n;
        /* The stored data starts with its method byte. */
        if (SetFilePointer(in, (LONG)at, NULL, FILE_BEGIN) != at || !ReadFile(in, &method, 1, &n, NULL) || n != 1 ||
            method != 1 || (stored > 1 && !Inflate(in, stored - 1, out, ibuf, obuf)))
            return Fail("cannot inflate into", target);
        CloseHandle(out);
        files++;
    }
    CloseHandle(in);
    printf("inflated %lu files\n", files);
    return 0;
}
