/*
 * Keeps paths packed one after the other in one growing buffer; a walk starts NextPath with null
 * and passes each result back in until null returns.
 */
#include "app/memory.h"
#include "uninstall/uninstall.h"

void AddPath(PathList* list, const char* path) {
    uint32_t n = StrLen(path) + 1;
    if (n > list->capacity - list->size) {
        uint32_t capacity = (list->size + n) * 2;
        char* grown = (char*)AllocZeroed(capacity);
        if (!grown) return;  // the list only informs: a path fewer is no harm
        CopyBytes(grown, list->data, list->size);
        // Pointers from NextPath die here, so a walk must not add to its own list, nor may `path`
        // point into it.
        FreeMemory(list->data);
        list->data = grown;
        list->capacity = capacity;
    }
    CopyBytes(list->data + list->size, path, n);
    list->size += n;
    list->count++;
}

const char* NextPath(const PathList* list, const char* at) {
    const char* next = at ? at + StrLen(at) + 1 : list->data;
    return next && next < list->data + list->size ? next : 0;
}

bool HasPath(const PathList* list, const char* path) {
    for (const char* p = NextPath(list, 0); p; p = NextPath(list, p))
        if (StrEqualNoCase(p, path)) return true;
    return false;
}
