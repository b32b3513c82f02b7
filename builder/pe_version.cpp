/*
 * Finds a PE file's version resource and reads its fixed file and product versions and its first
 * language. ReadPeVersion descends the resource directory from type to name to language, maps the
 * data entry it reaches to a file offset, and hands those bytes to WalkVersion, which recurses
 * over the nodes that ReadNode splits up. EntryVersion runs on top of this and insists only on the
 * parts its flags ask for. Damage met on the way ends the read with a BuildError.
 */
#include "builder/pe_version.h"

#include "builder/pe_file.h"
#include "format/bytes.h"

namespace setupkit {

namespace {

const uint16_t kRtVersion = 16;
const uint32_t kFixedInfoSignature = 0xFEEF04BD;
const int kMaxVersionDepth = 4;

[[noreturn]] void Bad(const std::string& why) { throw BuildError(why); }

// One node of the VS_VERSIONINFO tree: u16 length, u16 value length, u16
// type, UTF-16 key, padding, value, padding, children.
struct Node {
    std::string key;         // ASCII of the UTF-16 key
    size_t value = 0, valueBytes = 0, children = 0, end = 0;
};

size_t Align4(size_t v) { return (v + 3) & ~(size_t)3; }

bool ReadNode(const uint8_t* d, size_t at, size_t limit, Node* n) {
    if (at + 6 > limit) return false;
    size_t length = GetU16(d + at), valueLength = GetU16(d + at + 2), type = GetU16(d + at + 4);
    // A length under 6 would not even cover the header just read. Refusing it also makes every
    // node end beyond its start, so the loop over siblings in WalkVersion moves forward.
    if (length < 6 || length > limit - at) return false;
    n->end = at + length;
    size_t p = at + 6;
    n->key.clear();
    while (true) {
        if (p + 2 > n->end) return false;
        uint16_t c = GetU16(d + p);
        p += 2;
        if (c == 0) break;
        n->key += c < 0x80 ? (char)c : '?';
    }
    // Offsets count from the start of the version data, and so does the padding. The root key
    // VS_VERSION_INFO takes 32 bytes with its NUL behind the 6-byte header, ends at 38, and puts
    // the value at 40.
    n->value = Align4(p);
    n->valueBytes = type == 1 ? 2 * valueLength : valueLength;  // text values count characters
    if (n->value > n->end || n->valueBytes > n->end - n->value) return false;
    n->children = Align4(n->value + n->valueBytes);
    return true;
}

// Reads the node at `at` and its children; returns where the node ends.
size_t WalkVersion(const uint8_t* d, size_t at, size_t limit, int depth, PeVersion* v) {
    Node n;
    if (depth > kMaxVersionDepth || !ReadNode(d, at, limit, &n)) Bad("the version resource is damaged");
    if (depth == 0) {
        if (n.key != "VS_VERSION_INFO") Bad("the version resource does not start with VS_VERSION_INFO");
        if (n.valueBytes >= 52 && GetU32(d + n.value) == kFixedInfoSignature) {
            v->hasFixedInfo = true;
            v->fileMS = GetU32(d + n.value + 8);
            v->fileLS = GetU32(d + n.value + 12);
            v->productMS = GetU32(d + n.value + 16);
            v->productLS = GetU32(d + n.value + 20);
        }
    } else if (depth == 2 && n.key == "Translation" && n.valueBytes >= 4 && !v->language) {
        // The value is a list of language and code page pairs, 16 bits each. Only the first
        // language is kept.
        v->language = GetU16(d + n.value);
    }
    // Only VarFileInfo holds what is read here; string tables are passed over.
    if (depth == 1 && n.key != "VarFileInfo") return n.end;
    // A child may not reach beyond its parent's end, which is passed down as the limit. Siblings
    // start on 4-byte boundaries, and fewer than 6 bytes left over cannot be another node.
    for (size_t c = n.children; c + 6 <= n.end;) c = Align4(WalkVersion(d, c, n.end, depth + 1, v));
    return n.end;
}

}  // namespace

PeVersion ReadPeVersion(const Bytes& file) {
    PeFile im = ReadPeFile(file);
    uint32_t resRva, resSize;
    if (!im.Directory(PE_DIRECTORY_RESOURCE, &resRva, &resSize)) Bad("it has no version resource (no resources)");
    const std::string outside = "the version resource lies outside its section's data";
    uint64_t res = im.Map(resRva, 16, outside);
    // Directory entries point at offsets from the start of the resource data.
    auto entries = [&](uint32_t dir, uint32_t* count) {
        uint64_t at = res + dir;
        if (dir >= resSize || !im.Has(at, 16)) Bad("the resource directory is damaged");
        *count = (uint32_t)im.U16(at + 12) + im.U16(at + 14);
        return at + 16;
    };
    auto child = [&](uint64_t entry, bool wantDir) {
        // The high bit of an entry's second word tells a subdirectory from a data entry, and the
        // other 31 bits are the offset. Each level of the descent knows which of the two it must
        // find.
        uint32_t to = im.U32(entry + 4);
        if (((to & 0x80000000u) != 0) != wantDir) Bad("the resource directory is damaged");
        return to & 0x7FFFFFFFu;
    };
    uint32_t n;
    uint64_t e = entries(0, &n);
    uint32_t typeDir = 0;
    bool found = false;
    // A type identified by name has the high bit set in its first word, so it cannot be mistaken
    // for the number 16.
    for (uint32_t i = 0; i < n && !found; i++)
        if (im.U32(e + 8 * i) == kRtVersion) {
            typeDir = child(e + 8 * i, true);
            found = true;
        }
    if (!found) Bad("it has no version resource");
    e = entries(typeDir, &n);
    if (n == 0) Bad("its version resource directory is empty");
    e = entries(child(e, true), &n);
    if (n == 0) Bad("its version resource directory is empty");
    uint32_t dataEntry = child(e, false);
    if (dataEntry > resSize || resSize - dataEntry < 16 || !im.Has(res + dataEntry, 16))
        Bad("the resource directory is damaged");
    uint32_t dataRva = im.U32(res + dataEntry), dataSize = im.U32(res + dataEntry + 4);
    // Unlike the directory offsets, the address in a data entry is relative to the image, so it
    // needs a Map of its own.
    uint64_t data = im.Map(dataRva, dataSize, outside);

    PeVersion v;
    WalkVersion(&file[data], 0, dataSize, 0, &v);
    return v;
}

VersionSpec EntryVersion(const Bytes& file, uint32_t flags) {
    PeVersion pe = ReadPeVersion(file);
    if ((flags & EF_CHECK_VERSION) && !pe.hasFixedInfo) Bad("its version resource has no fixed file information");
    if ((flags & EF_CHECK_LANGUAGE) && !pe.language) Bad("its version resource names no language (no Translation)");
    return {pe.fileMS, pe.fileLS, pe.productMS, pe.productLS, pe.language.value_or(0)};
}

}  // namespace setupkit
