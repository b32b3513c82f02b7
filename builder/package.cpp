/*
 * Turns a PackageSpec into the bytes of a setup package: a signature, a run of blocks with id,
 * flags and size in front, and a stream of compressed file data. BuildPackageParts checks the
 * spec, lists the entries of the language sets, compresses their data, builds the block bodies,
 * hashes them into the package identity and finally packs them. That order matters, because file
 * records need the offsets StoreFiles hands out, and the identity is taken over unpacked bodies
 * and written into one of them before compression. Entries point into the spec instead of copying
 * it, so the spec must not change during a build. BuildPackage joins the parts into one buffer.
 */
#include "builder/package.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "builder/compress.h"
#include "builder/entries.h"
#include "builder/look.h"
#include "builder/messages.h"
#include "builder/pe_version.h"
#include "builder/record.h"
#include "builder/sha256.h"
#include "format/checksum.h"
#include "format/views.h"

namespace setupkit {

namespace {

// How a block body is stored.
enum class Packing {
    Smaller,   // zlib when that makes the body smaller
    Never,     // read raw by the runtime
    Given,     // a raw block: as its spec says
};

// Starts out with its body unpacked; Pack() replaces the body and sets headerFlags. The identity
// hash and the patches in BuildPackageParts rely on blocks being unpacked until then.
struct Block {
    Block(uint16_t id_, Bytes body_, Packing packing_ = Packing::Smaller)
        : id(id_), body(std::move(body_)), packing(packing_) {}
    uint16_t id;
    Bytes body;
    Packing packing;
    Compression method = Compression::None;  // Packing::Given only
    // When set, replaces the flags Pack() worked out, the compressed bit included.
    std::optional<uint16_t> flags;           // Packing::Given only
    uint16_t headerFlags = 0;                // result of Pack()
};

// Where a file's stored data lies in the file-data stream.
struct Stored {
    // Offset 0 with size 0 is what an entry without data in the package gets.
    uint32_t offset = 0;
    uint32_t size = 0;
};

// Sizes and offsets in the package are 32 bits wide. A plain cast would wrap, turning 0x100000005
// into 5, so lengths that may be large pass through here with a name for the message.
uint32_t Checked32(size_t v, const std::string& what) {
    if (v > 0xFFFFFFFFu) throw BuildError(what + " is larger than 4 GiB");
    return (uint32_t)v;
}

// Folds only a to z; bytes from 0x80 up are compared as they are, whatever code page they belong
// to.
std::string WindowsUpper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    return u;
}

// A relative path the runtime can place under a folder: "\" separators,
// no empty, "." or ".." parts, no characters Windows refuses in names.
std::string NormalisePath(const std::string& raw, bool folder) {
    std::string p = raw;
    for (char& c : p)
        if (c == '/') c = '\\';
    // Takes off a single separator so that the last part is not seen as empty; it is put back
    // below. The folder "data/img/" ends as "data\img\", while "data//" is still refused.
    if (folder && !p.empty() && p.back() == '\\') p.pop_back();
    if (p.empty()) throw BuildError("a file entry has an empty path");
    size_t start = 0;
    while (true) {
        size_t end = p.find('\\', start);
        // A leading separator yields an empty first part, so absolute paths are refused here, and
        // the colon test below keeps out drive letters.
        std::string part = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            throw BuildError("path '" + raw + "' has an empty, '.' or '..' part");
        // The unsigned type matters: as negative chars, bytes from 0x80 up would count as control
        // characters. A zero byte is caught by the first test, before strchr could match it with
        // the end of its list.
        for (unsigned char c : part)
            if (c < 0x20 || strchr("<>:\"|?*", c))
                throw BuildError("path '" + raw + "' holds a character Windows does not allow in names");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (folder) p += '\\';  // the runtime creates the folders up to the last "\"
    // Windows' classic limit of 260 characters less the closing null. A folder's trailing
    // separator counts.
    if (p.size() > 259) throw BuildError("path '" + raw + "' is longer than 259 characters");
    return p;
}

// Must not be given Compression::None, which would come out as zlib; StoreFiles refuses it and
// Pack skips it beforehand.
uint8_t MethodByte(Compression c) { return c == Compression::Bzip2 ? METHOD_BZIP2 : METHOD_ZLIB; }

// ---- records -------------------------------------------------------------

// LOGFONTA: lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight,
// five bytes of style and charset, precisions, quality, pitch, face.
void PutLogFont(Record& r, size_t at, const FontSpec& f, bool italic, const std::string& what) {
    // The face field of a LOGFONTA has 32 bytes including the closing null, hence 31 characters.
    if (f.face.empty() || f.face.size() > 31)
        throw BuildError(what + " '" + f.face + "' must have 1 to 31 characters");
    // A negative height is kept as two's complement, so -12 is stored as 0xFFFFFFF4.
    r.U32(at + 0, (uint32_t)f.height);
    r.U32(at + 16, (uint32_t)f.weight);
    r.U8(at + 20, italic ? 1 : 0);
    r.U8(at + 23, f.charset);
    // Copied straight into its fixed place without the null. The caller's record must reach at
    // least 60 bytes beyond `at`: 28 before the face and 32 for it.
    memcpy(&r.bytes[at + 28], f.face.c_str(), f.face.size());
}

// Writes bare fixed-size records without a count or a mark at the end, so the caller has to store
// both the number and the offset of the first one.
void AppendControls(Record& r, const std::vector<ControlSpec>& controls) {
    for (const ControlSpec& c : controls) {
        uint8_t b[CONTROL_RECORD_SIZE] = {};
        PutU16(b + CR_KIND, c.kind);
        PutU16(b + CR_ID, c.id);
        PutU32(b + CR_STYLE, c.style);
        PutU32(b + CR_EX_STYLE, c.exStyle);
        PutU32(b + CR_FLAGS, c.flags);
        PutU32(b + CR_LEFT, (uint32_t)c.left);
        PutU32(b + CR_TOP, (uint32_t)c.top);
        PutU32(b + CR_RIGHT, (uint32_t)c.right);
        PutU32(b + CR_BOTTOM, (uint32_t)c.bottom);
        r.Append(b, sizeof b);
    }
}

// A layout record with its screen controls and then its header controls behind it.
uint32_t AppendLayout(Record& r, const ScreenLayoutSpec& l, int type) {
    if (l.controls.size() > 0xFFFF || l.headerControls.size() > 0xFFFF)
        throw BuildError("the layout of screen type " + std::to_string(type) + " has more than 65,535 controls");
    // Built as a record of its own so that the offsets inside it count from the start of the
    // layout. The offset returned at the end says where the layout lies in `r`.
    Record f(SL_FIXED_SIZE);
    f.U32(SL_FLAGS, l.flags);
    f.U32(SL_BACKGROUND, l.background);
    f.U32(SL_TEXT_COLOUR, l.textColour);
    f.U32(SL_FIELD_BACKGROUND, l.fieldBackground);
    f.U32(SL_SIDE_WIDTH, (uint32_t)l.sideWidth);
    f.U32(SL_SIDE_BACKGROUND, l.sideBackground);
    f.U32(SL_SIDE_IMAGE, l.sideImage);
    f.U32(SL_HEADER_HEIGHT, (uint32_t)l.headerHeight);
    f.U32(SL_HEADER_BACKGROUND, l.headerBackground);
    f.U32(SL_HEADER_TEXT_COLOUR, l.headerTextColour);
    f.U32(SL_HEADER_IMAGE, l.headerImage);
    f.U16(SL_SCREEN_CONTROL_COUNT, (uint16_t)l.controls.size());
    f.U16(SL_HEADER_CONTROL_COUNT, (uint16_t)l.headerControls.size());
    f.U32(SL_SCREEN_CONTROLS, SL_FIXED_SIZE);
    // The header controls follow the last screen control directly, so with two screen controls
    // they start two control records behind the fixed part. This must agree with the order of the
    // two calls below.
    f.U32(SL_HEADER_CONTROLS, (uint32_t)(SL_FIXED_SIZE + CONTROL_RECORD_SIZE * l.controls.size()));
    AppendControls(f, l.controls);
    AppendControls(f, l.headerControls);
    return r.Append(f.bytes.data(), f.bytes.size());
}

// Leaves the identity field alone: the identity depends on this very block, so BuildPackageParts
// fills it in after hashing.
Block SetupInfoBlock(const PackageSpec& s, const Look& look) {
    Record r(SI_FIXED_SIZE);
    r.U32(SI_FLAGS, s.flags);
    r.U32(SI_BACKGROUND_COLOUR, s.backgroundColour);
    r.U32(SI_GRADIENT_END_COLOUR, s.gradientEndColour);
    r.U32(SI_WIZARD_WIDTH, (uint32_t)s.wizardWidth);
    r.U32(SI_WIZARD_HEIGHT, (uint32_t)s.wizardHeight);
    r.U32(SI_FLAGS2, s.flags2);
    PutLogFont(r, SI_FONT, s.font, false, "font face");
    r.U32(SI_BAR_COLOUR, s.barColour);
    r.U32(SI_BAR_HEIGHT, (uint32_t)s.barHeight);
    if (s.checkRoot != 0 && s.checkKey.empty()) throw BuildError("the installed check has a root but no key");
    r.U32(SI_CHECK_ROOT, s.checkRoot);
    r.OptionalTextField(SI_CHECK_KEY, s.checkKey);
    r.OptionalTextField(SI_REQUIRED_FILE, s.requiredFile);
    r.OptionalTextField(SI_DOWNLOAD_LOCATION, s.downloadLocation);
    for (int t = 0; t < SCREEN_TYPE_COUNT; t++)
        if (look.layouts[t]) r.U32(SI_SCREEN_LAYOUTS + 4 * t, AppendLayout(r, *look.layouts[t], t));
    if (!look.barControls.empty()) {
        r.U32(SI_BAR_CONTROL_COUNT, (uint32_t)look.barControls.size());
        // Has to be read before the controls are appended, while the end of the record is still
        // where the first of them will go.
        r.U32(SI_BAR_CONTROLS, r.Offset());
        AppendControls(r, look.barControls);
    }
    return {BLOCK_SETUP_INFO, std::move(r.bytes)};
}

// BLOCK_IMAGES: the count, an offset per image from the block's start, the DIBs.
Block ImagesBlock(const std::vector<Bytes>& images) {
    // One count and one offset per image: for three images this table takes 16 bytes, and the
    // image data follows it.
    Record r(4 + 4 * images.size());
    r.U32(IMAGE_TABLE_COUNT, (uint32_t)images.size());
    for (size_t i = 0; i < images.size(); i++) {
        uint32_t bitsOffset;
        // An image the runtime could not use stops the build here. The message counts from 1, so
        // images[0] is reported as image 1.
        if (!CheckDib(images[i].data(), Checked32(images[i].size(), "an image"), &bitsOffset))
            throw BuildError("image " + std::to_string(i + 1) + " is not an uncompressed packed DIB");
        r.U32(4 + 4 * i, r.Append(images[i].data(), images[i].size()));
    }
    return {BLOCK_IMAGES, std::move(r.bytes)};
}

Block TitleStyleBlock(const TitleStyleSpec& t) {
    Record r(TS_SIZE);
    r.U32(TS_SHADOW_COLOUR, t.shadowColour);
    r.U32(TS_TEXT_COLOUR, t.textColour);
    r.U32(TS_ALIGNMENT, t.right ? 1 : 0);
    PutLogFont(r, TS_FONT, t.font, t.italic, "title font face");
    return {BLOCK_TITLE_STYLE, std::move(r.bytes)};
}

// Puts the set's language ids in front of its name: 0x0407 and 0x0C07 with the name "Deutsch" give
// "#Lang=0x0407,0x0C07#Deutsch". Without ids the plain name is used.
std::string SetName(const LanguageSpec& l) {
    if (l.languages.empty()) return l.name;
    std::string s = "#Lang=";
    for (size_t i = 0; i < l.languages.size(); i++) {
        char hex[8];
        snprintf(hex, sizeof hex, "0x%04X", (unsigned)l.languages[i]);
        s += (i ? "," : "") + std::string(hex);
    }
    return s + "#" + l.name;
}

// `moreFlags` carries bits that follow from the package rather than from the set, such as where
// the uninstall log goes. `setIndex` serves the error messages.
Block LanguageBlock(const LanguageSpec& l, size_t setIndex, uint16_t moreFlags) {
    std::string where = "language set " + std::to_string(setIndex);
    Record r(LB_FIXED_SIZE);
    r.U16(LB_FLAGS, l.flags | moreFlags);
    r.U16(LB_CODE_PAGE, l.codePage);
    r.U32(LB_FLAGS2, l.flags2);
    r.TextField(LB_PRODUCT_NAME, l.product);
    r.TextField(LB_SET_NAME, SetName(l));
    r.OptionalTextField(LB_DEFAULT_DIR, l.installDir);

    const PreviousFolder& p = l.previousFolder;
    if (p.registryRoot > ROOT_MACHINE_OR_USER)
        throw BuildError(where + ": registry root index " + std::to_string(p.registryRoot) + " is not 0 to 4");
    if (p.registryKey.empty() && !p.registryValue.empty())
        throw BuildError(where + ": the previous-folder lookup has a registry value but no key");
    r.U32(LB_REG_ROOT, p.registryRoot);
    // An empty value name is let through when there is a key, since in the registry it stands for
    // the key's default value.
    if (!p.registryKey.empty()) {
        r.TextField(LB_REG_KEY, p.registryKey);
        r.TextField(LB_REG_VALUE, p.registryValue);
    }
    // Adds up how many of the three parts are given: 0 means no lookup, 3 a complete one, and 1 or
    // 2 is refused as half-filled.
    int iniParts = !p.iniFile.empty() + !p.iniSection.empty() + !p.iniKey.empty();
    if (iniParts != 0 && iniParts != 3)
        throw BuildError(where + ": the previous-folder INI lookup needs file, section and key");
    if (iniParts == 3) {
        r.TextField(LB_INI_FILE, p.iniFile);
        r.TextField(LB_INI_SECTION, p.iniSection);
        r.TextField(LB_INI_KEY, p.iniKey);
    }

    // The table has 16 slots and the last one has to stay free for the end mark.
    if (l.screens.size() > SCREEN_SEQUENCE_SIZE - 1)
        throw BuildError(where + ": more than 15 screens in the sequence");
    for (size_t i = 0; i < SCREEN_SEQUENCE_SIZE; i++) {
        // Slots behind the last screen are filled with the end mark: the sequence 0, 3, 5, 6 takes
        // slots 0 to 3, and slots 4 to 15 hold the mark.
        uint8_t v = i < l.screens.size() ? l.screens[i] : (uint8_t)SCREEN_SEQUENCE_END;
        if (i < l.screens.size() && (v >= SCREEN_TYPE_COUNT))
            throw BuildError(where + ": screen type " + std::to_string(v) + " is not 0 to 13");
        r.U8(LB_SCREEN_SEQUENCE + i, v);
    }

    for (unsigned g = 0; g < MESSAGE_GROUP_COUNT; g++) {
        const auto& texts = l.messages[g];
        if (texts.size() > 0xFFFF) throw BuildError(where + ": message group " + std::to_string(g) + " is too long");
        // A group is stored as a 16-bit count with its texts behind it, and the offset in the
        // block leads to the count. Messages are known by position alone, so a message without a
        // text must still be present as an empty string. An empty group gets a count of 0.
        uint8_t count[2];
        PutU16(count, (uint16_t)texts.size());
        r.U32(LB_MESSAGE_GROUPS + 4 * g, r.Append(count, 2));
        for (const auto& t : texts) r.AppendText(t);
    }
    return {BLOCK_LANGUAGE, std::move(r.bytes)};
}

// An entry as it goes into a file list: its description, its normalised
// string 0, and the size and checksum of the file it installs.
struct Entry {
    // Points into the spec, or to the uninstaller's entry held by BuildPackageParts; both must
    // outlive the entry.
    const FileSpec* file;
    std::string path;
    uint32_t size = 0, checksum = 0;
};

// Entries whose data the package does not hold; a preview, which installs
// nothing, holds none.
bool StoresData(const PackageSpec& spec, const FileSpec& f) {
    // Downloaded files count as stored: they are compressed like the others, and StoreFiles keeps
    // them out of the package stream afterwards.
    return !spec.preview && !f.folder && !(f.flags & (EF_EXTERNAL | EF_SOURCE_MEDIA));
}

// Lays a record out as fixed part, version block if flagged, file times if flagged, then the
// strings. The optional parts have no offsets of their own, so the flags and this order tell a
// reader where things are.
Bytes FileEntryRecord(const Entry& entry, Stored stored, uint16_t set, uint32_t index) {
    const FileSpec& f = *entry.file;
    const std::string& path = entry.path;
    Record r(FE_FIXED_SIZE);
    // These two bits are derived from `folder` and `fileTime`, and whatever the spec put there is
    // cleared. Otherwise a flag could announce times that are not in the record.
    uint32_t flags = f.flags & ~(uint32_t)(EF_FOLDER | EF_FILE_TIMES);
    if (f.folder) flags |= EF_FOLDER;
    if (f.fileTime) flags |= EF_FILE_TIMES;
    r.U16(FE_KIND, f.kind);
    r.U16(FE_ICON_INDEX, f.iconIndex);
    r.U32(FE_DATA_OFFSET, stored.offset);
    r.U32(FE_STORED_SIZE, stored.size);
    r.U32(FE_FILE_SIZE, entry.size);
    r.U32(FE_FILE_CHECKSUM, entry.checksum);
    r.U32(FE_FLAGS, flags);
    r.U32(FE_FLAGS2, f.flags2);
    r.U32(FE_TARGET_FOLDER, f.targetFolder);
    r.U16(FE_LANGUAGE_INDEX, set);
    r.U32(FE_ENTRY_INDEX, index);
    if (flags & (EF_CHECK_VERSION | EF_CHECK_LANGUAGE)) {
        VersionSpec v;
        try {
            // A version given in the spec wins over the file's own, which allows version checks
            // for a file that has no version resource.
            v = f.version ? *f.version : EntryVersion(f.data, flags);
        } catch (const BuildError& e) {
            throw BuildError("file '" + path + "': comparing versions needs the file's version resource, but " + e.what());
        }
        uint8_t block[FE_VERSION_BLOCK_SIZE] = {};
        // The FE_ constants count from the start of the record while `block` begins behind the
        // fixed part, hence the subtraction.
        PutU32(block + FE_VERSION_MS - FE_FIXED_SIZE, v.fileMS);
        PutU32(block + FE_VERSION_LS - FE_FIXED_SIZE, v.fileLS);
        PutU32(block + 8, v.productMS);
        PutU32(block + 12, v.productLS);
        PutU32(block + FE_VERSION_LANGUAGE - FE_FIXED_SIZE, v.language);
        r.Append(block, sizeof block);
    }
    if (f.fileTime) {
        uint8_t t[8];
        // Lowest byte first, so the value 0x0102 begins with 02 01. The one time given serves for
        // all three stamps.
        for (int i = 0; i < 8; i++) t[i] = (uint8_t)(*f.fileTime >> (8 * i));
        for (int i = 0; i < 3; i++) r.Append(t, 8);  // creation, last access, last write
    }
    // The path is string 0, so strings[0] is string 1 and strings[8] is string 9.
    if (f.strings.size() > FE_STRING_COUNT)
        throw BuildError("file '" + path + "' has more than strings 1 to 9");
    if (f.targetFolder == TARGET_STRING9 && (f.strings.size() < FE_STRING_COUNT || f.strings.back().empty()))
        throw BuildError("file '" + path + "' goes to the folder of string 9, which is empty");
    r.AppendText(path);
    // Strings 1 to 8 are written even when missing, which keeps their positions fixed: with two
    // given, six empty texts follow. String 9 is added only when the spec has nine.
    for (size_t s = 1; s < FE_STRING_COUNT; s++) r.AppendText(s <= f.strings.size() ? f.strings[s - 1] : "");
    if (f.strings.size() == FE_STRING_COUNT) r.AppendText(f.strings.back());
    // The size is known only after the last string and has to fit the 16-bit field at the front of
    // the record.
    if (r.bytes.size() > 0xFFFF) throw BuildError("file entry '" + path + "' is larger than 65,535 bytes");
    r.U16(FE_RECORD_SIZE, (uint16_t)r.bytes.size());
    return std::move(r.bytes);
}

Block RawToBlock(const RawBlock& raw) {
    Block b(raw.id, raw.data, Packing::Given);
    b.method = raw.compression;
    b.flags = raw.flags;
    return b;
}

// Compresses a body when its packing asks for it and sets the header flags.
void Pack(Block& b) {
    Compression method = Compression::None;
    if (b.packing == Packing::Given) method = b.method;
    // An empty body is left alone, as there is nothing to gain from compressing it.
    if (b.packing == Packing::Smaller && !b.body.empty()) method = Compression::Zlib;
    if (method != Compression::None) {
        Bytes stream = CompressStream(method, b.body.data(), b.body.size());
        // A raw block is compressed as asked even if it grows. For the others prefix and stream
        // together must be smaller than the body: one of 100 bytes is replaced by 99 or fewer.
        if (b.packing == Packing::Given || COMPRESSED_PREFIX_SIZE + stream.size() < b.body.size()) {
            Bytes packed(COMPRESSED_PREFIX_SIZE);
            // Records the unpacked size, so it has to be taken before the body is replaced.
            PutU32(packed.data(), Checked32(b.body.size(), "block body"));
            packed[4] = MethodByte(method);
            packed.insert(packed.end(), stream.begin(), stream.end());
            b.body = std::move(packed);
            b.headerFlags = BLOCKF_COMPRESSED;
        }
    }
    // Comes last so that flags given for a raw block win, even over the compressed bit set above.
    if (b.flags) b.headerFlags = *b.flags;
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void AppendHeader(Bytes& out, uint16_t id, uint16_t flags, uint32_t size) {
    uint8_t h[BLOCK_HEADER_SIZE];
    PutU16(h + BH_ID, id);
    PutU16(h + BH_FLAGS, flags);
    PutU32(h + BH_SIZE, size);
    out.insert(out.end(), h, h + sizeof h);
}

// ---- files ---------------------------------------------------------------

struct FileData {
    Bytes stream;                                  // the file-data block's contents
    // Indexed like the entry lists, so placement[s][i] belongs to lists[s][i].
    std::vector<std::vector<Stored>> placement;    // per set, per entry
    std::vector<DownloadFile> downloads;           // data files to publish
    Bytes hashes;                                  // BLOCK_DOWNLOAD_HASHES body
};

// The closing block of an uninstall log: the installed uninstaller ends
// with it until the first installation writes its log in its place.
const uint8_t kLogEnd[BLOCK_HEADER_SIZE] = {0x7F, 0x7F, 0x02, 0x00, 0, 0, 0, 0};
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The entry's data is only what comes after the program: the closing log block, or nothing when
// the log is a file of its own. The program itself travels in a separate block, and ListEntries
// adds it to the size and checksum.
FileSpec UninstallerEntry(const UninstallerSpec& u) {
    if (u.program.empty()) throw BuildError("the uninstaller has no program");
    if (u.program.size() < 2 || u.program[0] != 'M' || u.program[1] != 'Z')
        throw BuildError("the uninstaller program is not a Windows program (no MZ header)");
    FileSpec f;
    f.path = u.name;
    f.kind = KIND_UNINSTALLER;
    if (!u.logBeside) f.data.assign(kLogEnd, kLogEnd + sizeof kLogEnd);
    return f;
}

// Where an entry lands as far as the package tells: the folder code keeps
// the relative path (install folder, My Documents, application data) or
// only the name; code 8 adds its folder text.
std::string TargetKey(const FileSpec& f, const std::string& path) {
    // Searching from the second-last character skips a folder's trailing separator: "data\img\"
    // has 9 characters, the search starts at 7, finds the separator at 4 and yields "img\".
    // Without a separator the result wraps to position 0, the whole path. In a one-character path
    // the start wraps round too, which means a search from the end.
    std::string name = path.substr(path.find_last_of('\\', path.size() - 2) + 1);
    if (f.flags & EF_SOURCE_MEDIA) return "source|" + WindowsUpper(path);
    switch (f.targetFolder) {
    case TARGET_INSTALL_DIR: return "0|" + WindowsUpper(path);
    case TARGET_MY_DOCUMENTS:
    case TARGET_APP_DATA: return std::to_string(f.targetFolder) + "|" + WindowsUpper(path);
    case TARGET_STRING9:
        return "8|" + WindowsUpper(f.strings.size() == FE_STRING_COUNT ? f.strings.back() : "") + "|" + WindowsUpper(name);
    case TARGET_WINDOWS:
    case TARGET_SYSTEM:
    case TARGET_FONTS:
    case TARGET_DESKTOP:
    case TARGET_COMMON_DESKTOP:
    case TARGET_TEMP: return std::to_string(f.targetFolder) + "|" + WindowsUpper(name);
    // Shares its prefix with the install folder on purpose, so "docs\a.txt" with such a code
    // clashes with "A.TXT" placed directly in the install folder.
    default: return "0|" + WindowsUpper(name);  // the install folder, name only
    }
}

// Two entries of one set that would write the same target on a common
// system would overwrite each other.
void CheckTargets(const std::vector<Entry>& list, size_t set) {
    std::map<std::string, std::vector<const Entry*>> byTarget;
    for (const Entry& e : list) {
        // Holds the earlier entries with this target as a list, because several may share one as
        // long as their systems differ.
        auto& same = byTarget[TargetKey(*e.file, e.path)];
        for (const Entry* other : same) {
            // Entries with no system bit in common are not installed on the same system, so they
            // may share a target.
            if (!(other->file->flags & e.file->flags & EF_OS_MASK)) continue;
            // Asked before the test for equal names, so that a clash with the uninstaller is
            // reported as such even when both paths are the same.
            if ((other->file->kind | e.file->kind) & KIND_UNINSTALLER)
                throw BuildError("language set " + std::to_string(set) + ": the uninstaller and '" + e.path +
                                 "' would be installed as the same file; give the uninstaller another name");
            if (WindowsUpper(other->path) == WindowsUpper(e.path))
                throw BuildError("language set " + std::to_string(set) + " holds '" + e.path +
                                 "' twice (Windows does not tell upper from lower case)");
            throw BuildError("language set " + std::to_string(set) + ": '" + other->path + "' and '" + e.path +
                             "' would be installed as the same file");
        }
        same.push_back(&e);
    }
}

// A downloaded entry needs data of its own and an address to fetch it from.
void CheckDownload(const PackageSpec& spec, const FileSpec& f, const std::string& path) {
    // Entries that are not downloaded have nothing to meet here, so this can be called for any
    // entry.
    if (!(f.flags & EF_DOWNLOAD)) return;
    if (f.folder || (f.flags & (EF_EXTERNAL | EF_SOURCE_MEDIA)))
        throw BuildError("'" + path + "' is downloaded, so it cannot be a folder, external or on the source media");
    if (spec.downloadLocation.empty())
        throw BuildError("'" + path + "' is downloaded, but the package names no download location (download_base)");
}

// The entries of every set, the uninstaller's first, checked.
std::vector<std::vector<Entry>> ListEntries(const PackageSpec& spec, const FileSpec* uninstaller) {
    std::vector<std::vector<Entry>> lists(spec.languages.size());
    for (size_t s = 0; s < spec.languages.size(); s++) {
        std::vector<const FileSpec*> files;
        // The uninstaller takes index 0 in each set; the log check below looks it up there.
        if (uninstaller) files.push_back(uninstaller);
        for (const auto& f : spec.languages[s].files) files.push_back(&f);
        for (const FileSpec* f : files) {
            Entry e{f, NormalisePath(f->path, f->folder)};
            if (f->folder && !f->data.empty()) throw BuildError("folder entry '" + e.path + "' has contents");
            CheckDownload(spec, *f, e.path);
            if (!f->folder) {
                e.size = Checked32(f->data.size(), "file '" + e.path + "'");
                // Size and checksum describe the contents before compression, that is, the file as
                // installed.
                e.checksum = RollingChecksum(0, f->data.data(), e.size);
            }
            if (f == uninstaller) {
                const Bytes& program = spec.uninstaller->program;
                // The installed uninstaller is the program followed by the entry's data. The sizes
                // are therefore added, and the checksum of the program is carried on over the
                // data.
                e.size = Checked32(program.size() + e.size, "the uninstaller");
                e.checksum = RollingChecksum(RollingChecksum(0, program.data(), (uint32_t)program.size()),
                                             f->data.data(), (uint32_t)f->data.size());
            }
            lists[s].push_back(std::move(e));
        }
        CheckTargets(lists[s], s);
        if (uninstaller && spec.uninstaller->logBeside) {
            // The uninstall log goes beside the uninstaller, named like it.
            const std::string& u = lists[s][0].path;
            size_t slash = u.find_last_of('\\'), dot = u.find_last_of('.');
            std::string log = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? u.substr(0, dot) : u) + ".dat";
            for (const Entry& e : lists[s])
                if (TargetKey(*e.file, e.path) == "0|" + WindowsUpper(log))
                    throw BuildError("language set " + std::to_string(s) + ": '" + e.path +
                                     "' would be installed where the uninstaller keeps its log beside it");
        }
    }
    return lists;
}

// Compresses every distinct (contents, method, place) once, on all cores,
// and lays the results out in the order of first use: the package's own
// data in the file-data stream, the downloaded data behind its end, where
// its offsets only name the data files.
FileData StoreFiles(const PackageSpec& spec, const std::vector<std::vector<Entry>>& lists) {
    FileData fd;
    struct Unique {
        // Refers to the contents in the spec; only the compressed form is held here.
        const Bytes* data;
        Compression method;
        bool download;
        Bytes stored;
    };
    std::vector<Unique> uniques;
    // Files with the same contents and method are stored once, whatever their paths. The download
    // flag is part of the key because the two kinds end up in different places, so a file wanted
    // both ways is stored twice.
    std::map<std::tuple<std::array<uint8_t, 32>, int, bool>, size_t> seen;
    std::vector<std::vector<size_t>> uniqueOf(lists.size());

    for (size_t s = 0; s < lists.size(); s++) {
        for (const Entry& e : lists[s]) {
            const FileSpec& f = *e.file;
            if (!StoresData(spec, f)) {
                // A place holder for an entry without data. It keeps uniqueOf in step with the
                // entry lists and turns into an empty Stored at the end.
                uniqueOf[s].push_back(SIZE_MAX);
                continue;
            }
            // A method set for the file goes before the one set for the package.
            Compression method = f.compression.value_or(spec.compression);
            if (method == Compression::None)
                throw BuildError("file '" + e.path + "' must be stored with zlib or bzip2");
            bool download = (f.flags & EF_DOWNLOAD) != 0;
            auto key = std::make_tuple(Sha256Of(f.data.data(), f.data.size()), (int)method, download);
            auto it = seen.find(key);
            if (it == seen.end()) {
                it = seen.emplace(key, uniques.size()).first;
                uniques.push_back({&f.data, method, download, {}});
            }
            uniqueOf[s].push_back(it->second);
        }
    }

    // A job touches no element but its own, and `uniques` no longer grows, so the jobs need no
    // lock. Offsets are handed out afterwards in list order, which keeps the result independent of
    // the order in which threads finish.
    ParallelFor(uniques.size(), spec.threads, [&](size_t i) {
        Unique& u = uniques[i];
        Bytes stream = CompressStream(u.method, u.data->data(), u.data->size());
        u.stored.reserve(1 + stream.size());
        // Stored data begins with a byte for the method, counted in the stored size and covered by
        // the download hash.
        u.stored.push_back(MethodByte(u.method));
        u.stored.insert(u.stored.end(), stream.begin(), stream.end());
    });

    std::vector<Stored> where(uniques.size());
    for (size_t i = 0; i < uniques.size(); i++) {
        if (uniques[i].download) continue;
        where[i] = {Checked32(fd.stream.size(), "the file data"), Checked32(uniques[i].stored.size(), "stored file")};
        Append(fd.stream, uniques[i].stored);
        // Swapping with an empty buffer gives the memory back at once, where clear() would keep
        // it; otherwise the compressed data would be in memory twice.
        Bytes().swap(uniques[i].stored);
    }
    // Downloaded data is numbered on from the end of the stream: behind 1,000 bytes held, files of
    // 300 and 200 bytes get the offsets 1,000 and 1,300. The sum has 64 bits so that passing 4 GiB
    // is noticed instead of wrapping.
    uint64_t next = Checked32(fd.stream.size(), "the file data");
    for (size_t i = 0; i < uniques.size(); i++) {
        if (!uniques[i].download) continue;
        where[i] = {Checked32(next, "the file data and the downloaded data"), Checked32(uniques[i].stored.size(), "stored file")};
        next += uniques[i].stored.size();
        // Checks the end of the last file as well, which no later offset would do.
        Checked32(next, "the file data and the downloaded data");
        // Taken over the published bytes, method byte and compressed stream, not over the file's
        // contents.
        auto digest = Sha256Of(uniques[i].stored.data(), uniques[i].stored.size());
        uint8_t record[DH_RECORD_SIZE];
        PutU32(record + DH_DATA_OFFSET, where[i].offset);
        memcpy(record + DH_SHA256, digest.data(), digest.size());
        fd.hashes.insert(fd.hashes.end(), record, record + sizeof record);
        // Moves the data out, so it has to come after the size and the hash are taken.
        fd.downloads.push_back({where[i].offset, std::move(uniques[i].stored)});
    }
    for (size_t s = 0; s < lists.size(); s++) {
        fd.placement.emplace_back();
        for (size_t u : uniqueOf[s]) fd.placement[s].push_back(u == SIZE_MAX ? Stored{} : where[u]);
    }
    return fd;
}

// What a set installs, for the Uninstall entry's EstimatedSize.
uint64_t InstalledBytes(const std::vector<Entry>& list) {
    // Has 64 bits because the files of a set may add up to more than 4 GiB although no single one
    // does. Entries on the source media are left out.
    uint64_t bytes = 0;
    for (const Entry& e : list)
        if (!e.file->folder && !(e.file->flags & EF_SOURCE_MEDIA)) bytes += e.size;
    return bytes;
}

// A set's registry entries: with an Uninstall entry, its values first, so
// that the set's own entries may still change them.
std::vector<RegistryEntrySpec> RegistryEntries(const PackageSpec& spec, const LanguageSpec& l,
                                               const std::vector<Entry>& list) {
    // The values are added only for a set that asks for an Uninstall entry, has a product name and
    // belongs to a package with an uninstaller. Otherwise the set's own entries pass unchanged.
    if (!spec.uninstaller || !(l.flags & LBF_UNINSTALL_ENTRY) || l.product.empty()) return l.registryEntries;
    std::vector<RegistryEntrySpec> entries =
        UninstallEntryValues(l, spec.uninstallEntry, spec.uninstaller->name, InstalledBytes(list));
    entries.insert(entries.end(), l.registryEntries.begin(), l.registryEntries.end());
    return entries;
}

// BLOCK_UNINSTALL_KEYS of a set: log blocks the runtime appends unread.
Bytes UninstallKeysBody(const UninstallerSpec& u, const LanguageSpec& l) {
    // Collects the keys first: those of the Uninstall entry under two roots when the set has one,
    // then the ones the spec names. The body then consists of an options block, a key block and,
    // if there are any, a text block, each with a header of its own.
    std::vector<RegistryKeySpec> keys;
    if (l.flags & LBF_UNINSTALL_ENTRY)
        for (uint32_t root : {0x80000002u, 0x80000001u}) keys.push_back({root, kUninstallKey + l.product});
    keys.insert(keys.end(), u.keys.begin(), u.keys.end());
    Bytes out;
    // The header promises 12 bytes, so `options` must hold exactly three 32-bit values.
    AppendHeader(out, ULOG_UNINSTALL_OPTIONS, 0, 12);
    for (uint32_t v : u.options) {
        uint8_t b[4];
        PutU32(b, v);
        out.insert(out.end(), b, b + 4);
    }
    Record list(4);
    list.U32(0, (uint32_t)keys.size());
    for (const auto& k : keys) {
        if (k.key.empty() || k.key.size() > 0xFFFF) throw BuildError("an uninstall key must have 1 to 65,535 characters");
        if (k.root < 0x80000000u || k.root > 0x80000006u)
            throw BuildError("uninstall key '" + k.key + "' has no predefined root key");
        uint8_t head[6];
        PutU32(head, k.root);
        // Keys are stored with a 16-bit length and no closing null.
        PutU16(head + 4, (uint16_t)k.key.size());
        list.Append(head, sizeof head);
        list.Append(k.key.data(), k.key.size());
    }
    // Written after the list is complete, since the header needs its final size.
    AppendHeader(out, ULOG_REGISTRY_KEYS, 0, list.Offset());
    Append(out, list.bytes);
    if (!l.uninstallTexts.empty()) {
        Record texts(4);
        texts.U32(0, (uint32_t)l.uninstallTexts.size());
        for (const std::string& t : l.uninstallTexts) {
            if (t.size() > 0xFFFF) throw BuildError("an uninstaller text must have at most 65,535 characters");
            uint8_t length[2];
            PutU16(length, (uint16_t)t.size());
            texts.Append(length, sizeof length);
            texts.Append(t.data(), t.size());
        }
        AppendHeader(out, ULOG_TEXTS, 0, texts.Offset());
        Append(out, texts.bytes);
    }
    return out;
}

// Runs before anything is built, and later code depends on it: there is at least one set, the
// number of sets is bounded, and a preview refers to a set that exists.
void CheckSpec(const PackageSpec& spec) {
    if (spec.languages.empty()) throw BuildError("a package needs at least one language set");
    if (spec.languages.size() > MAX_LANGUAGE_SETS) throw BuildError("a package holds at most 16 language sets");
    for (size_t s = 0; s < spec.languages.size(); s++) {
        const LanguageSpec& l = spec.languages[s];
        for (unsigned g = 0; g < MESSAGE_GROUP_COUNT; g++)
            for (size_t i = 0; i < l.messages[g].size(); i++) {
                // A text with the wrong conversion would make the runtime format a value it was
                // not given, so that is stopped while the set and message can still be named.
                std::string why = CheckMessageFormat(g, (unsigned)i, l.messages[g][i]);
                if (!why.empty())
                    throw BuildError("language set " + std::to_string(s) + ": message (" + std::to_string(g) + ", " +
                                     std::to_string(i) + ") " + why);
            }
    }
    for (const auto& b : spec.backgrounds)
        if (b.image.empty()) throw BuildError("a background image variant is empty");
    if (spec.preview && spec.preview->language >= spec.languages.size())
        throw BuildError("the preview's language set " + std::to_string(spec.preview->language) + " does not exist");
}

}  // namespace

// Gives a set that can be built as it stands but has no files yet.
LanguageSpec DefaultLanguage(const std::string& product) {
    LanguageSpec l;
    l.name = "English";
    l.product = product;
    l.installDir = "#Program Files#\\" + product;
    l.screens = {0, 3, 5, 6};  // welcome, directory, installing, finish
    l.messages = DefaultMessages(product);
    l.uninstallTexts = DefaultUninstallTexts(product);
    return l;
}

PackageSpec DefaultPackage(const std::string& product) {
    PackageSpec p;
    p.languages.push_back(DefaultLanguage(product));
    return p;
}

void SetMessage(LanguageSpec& set, unsigned group, unsigned index, const std::string& text) {
    if (group > UNINSTALL_TEXTS) throw BuildError("message group " + std::to_string(group) + " is not 0 to 13");
    // The uninstaller's texts take the group number just behind the last real one, 14, and live in
    // a list of their own, so that number must not reach `messages`.
    auto& g = group == UNINSTALL_TEXTS ? set.uninstallTexts : set.messages[group];
    // Grows the group with empty texts up to the index: setting message 5 in a group of three
    // leaves 3 and 4 empty.
    if (g.size() <= index) g.resize(index + 1);
    g[index] = text;
}

// The offset recorded in the package is thus all that is needed to work out the name of a data
// file.
std::string DownloadFileName(uint32_t dataOffset) { return std::to_string(dataOffset) + ".bin"; }

// `held` appears twice, as the block size and in the prefix behind the header. The block size
// counts the data alone, not the prefix.
Bytes FileDataHeader(uint32_t held) {
    Bytes out;
    AppendHeader(out, BLOCK_FILE_DATA, 0, held);
    uint8_t prefix[FILE_DATA_PREFIX];
    PutU32(prefix, held);
    out.insert(out.end(), prefix, prefix + sizeof prefix);
    return out;
}

Bytes BuildPackage(const PackageSpec& spec, std::vector<DownloadFile>* downloads) {
    PackageParts parts = BuildPackageParts(spec);
    if (downloads) *downloads = std::move(parts.downloads);
    Bytes& out = parts.head;
    // The file data goes in as the last block, with its stream behind the header just as
    // StoreFiles laid it out.
    Append(out, FileDataHeader(Checked32(parts.stream.size(), "the file data")));
    Append(out, parts.stream);
    Checked32(out.size(), "the package");
    // `out` is a reference into `parts`, so without the move the whole package would be copied on
    // return.
    return std::move(out);
}

PackageParts BuildPackageParts(const PackageSpec& spec) {
    CheckSpec(spec);
    // Lives until the end of the function because the entries in `lists` point to it.
    std::optional<FileSpec> uninstaller;
    if (spec.uninstaller) uninstaller = UninstallerEntry(*spec.uninstaller);
    std::vector<std::vector<Entry>> lists = ListEntries(spec, uninstaller ? &*uninstaller : nullptr);
    FileData files = StoreFiles(spec, lists);

    std::vector<Block> blocks;
    for (const auto& r : spec.rawBlocksFirst) blocks.push_back(RawToBlock(r));
    // Remembered as an index, since a reference would go stale when the vector grows.
    size_t setupInfoAt = blocks.size();
    Look look = ResolveLook(spec);
    blocks.push_back(SetupInfoBlock(spec, look));
    if (!look.images.empty()) blocks.push_back(ImagesBlock(look.images));
    size_t extensionAt = SIZE_MAX;
    if (spec.extensionDll) {
        extensionAt = blocks.size();
        Bytes body(EXTENSION_TAG_SIZE);  // the tag follows once the identity is known
        Append(body, *spec.extensionDll);
        blocks.push_back({BLOCK_EXTENSION_DLL, std::move(body)});
    }
    if (spec.extensionData) blocks.push_back({BLOCK_EXTENSION_DATA, *spec.extensionData});
    if (spec.preview) {
        Bytes body(PREVIEW_SIZE);
        PutU16(&body[0], spec.preview->screen);
        PutU16(&body[2], spec.preview->language);
        blocks.push_back({BLOCK_PREVIEW, std::move(body), Packing::Never});
    }
    if (!spec.backgrounds.empty()) {
        Record sizes(4);
        sizes.U32(0, (uint32_t)spec.backgrounds.size());
        for (const auto& b : spec.backgrounds) {
            uint8_t wh[8];
            PutU32(wh, (uint32_t)b.width);
            PutU32(wh + 4, (uint32_t)b.height);
            sizes.Append(wh, 8);
        }
        // Sizes and images are matched by position, so both loops must run over the backgrounds in
        // the same order.
        blocks.push_back({BLOCK_SCREEN_SIZES, std::move(sizes.bytes)});
        for (const auto& b : spec.backgrounds) blocks.push_back({BLOCK_BACKGROUND_IMAGE, b.image});
    }
    if (!spec.backgroundTitle.empty()) {
        Bytes title(spec.backgroundTitle.begin(), spec.backgroundTitle.end());
        title.push_back(0);
        blocks.push_back({BLOCK_BACKGROUND_TITLE, std::move(title)});
    }
    if (spec.titleStyle) blocks.push_back(TitleStyleBlock(*spec.titleStyle));
    if (spec.uninstaller && !spec.preview) blocks.push_back({BLOCK_UNINSTALLER, spec.uninstaller->program});
    for (size_t s = 0; s < spec.languages.size(); s++) {
        const LanguageSpec& l = spec.languages[s];
        bool beside = spec.uninstaller && spec.uninstaller->logBeside;
        blocks.push_back(LanguageBlock(l, s, beside ? (uint16_t)LBF_LOG_BESIDE_UNINSTALLER : 0));
        Record list(FL_FIRST_ENTRY);
        list.U32(FL_COUNT, (uint32_t)lists[s].size());
        // The position in the list goes into the record as its entry index and also picks the
        // placement, so the lists must not be reordered after StoreFiles.
        for (size_t i = 0; i < lists[s].size(); i++)
            Append(list.bytes, FileEntryRecord(lists[s][i], files.placement[s][i], (uint16_t)s, (uint32_t)i));
        blocks.push_back({BLOCK_FILE_LIST, std::move(list.bytes)});
        if (spec.uninstaller) blocks.push_back({BLOCK_UNINSTALL_KEYS, UninstallKeysBody(*spec.uninstaller, l)});
        if (!l.iniEntries.empty()) blocks.push_back({BLOCK_INI_ENTRIES, IniEntriesBody(l.iniEntries)});
        std::vector<RegistryEntrySpec> registry = RegistryEntries(spec, l, lists[s]);
        if (!registry.empty()) blocks.push_back({BLOCK_REGISTRY_ENTRIES, RegistryEntriesBody(registry)});
        if (!l.fileEdits.empty()) blocks.push_back({BLOCK_FILE_EDITS, FileEditsBody(l.fileEdits)});
        for (const auto& r : l.rawBlocks) blocks.push_back(RawToBlock(r));
    }
    if (!files.hashes.empty()) blocks.push_back({BLOCK_DOWNLOAD_HASHES, std::move(files.hashes)});
    for (const auto& r : spec.rawBlocks) blocks.push_back(RawToBlock(r));

    // The identity is a hash of everything else in the package, so equal
    // inputs give equal packages and any change gives another identity.
    Sha256 hash;
    for (const auto& b : blocks) {
        // Id and size go in before the body so that block borders count: bodies "ab" and "c" hash
        // differently from "a" and "bc". The identity field and the extension tag are not filled
        // in yet at this point.
        uint8_t head[6];
        PutU16(head, b.id);
        PutU32(head + 2, Checked32(b.body.size(), "block body"));
        hash.Add(head, sizeof head);
        hash.Add(b.body.data(), b.body.size());
    }
    // Downloaded data is not in this stream; it enters the identity through the hash block.
    hash.Add(files.stream.data(), files.stream.size());
    auto digest = hash.Finish();
    Bytes& info = blocks[setupInfoAt].body;
    memcpy(&info[SI_IDENTITY], digest.data(), PACKAGE_IDENTITY_SIZE);
    if (extensionAt != SIZE_MAX) {
        Bytes& dll = blocks[extensionAt].body;
        // Derived from the DLL's size without the tag and from the identity, so it can be set only
        // after the identity is in place.
        PutU32(dll.data(), ExtensionTag((uint32_t)(dll.size() - EXTENSION_TAG_SIZE), &info[SI_IDENTITY]));
    }

    // Has to wait until identity and tag are written, because they can no longer be patched in a
    // compressed body. The blocks are independent of one another and can be packed in parallel.
    ParallelFor(blocks.size(), spec.threads, [&](size_t i) { Pack(blocks[i]); });

    PackageParts parts;
    Bytes& out = parts.head;
    out.assign(PACKAGE_MAGIC, PACKAGE_MAGIC + sizeof PACKAGE_MAGIC);
    for (const auto& b : blocks) {
        // The size in the header is that of the packed body, so headers are written only now.
        AppendHeader(out, b.id, b.headerFlags, Checked32(b.body.size(), "block body"));
        Append(out, b.body);
    }
    Checked32(out.size(), "the package");
    parts.stream = std::move(files.stream);
    parts.downloads = std::move(files.downloads);
    return parts;
}

}  // namespace setupkit
