/*
 * Reads a built setup file back into an Inspection, checks its stored files, and prints the result
 * as text. InspectSetupFile finds the package signature and walks the blocks behind it; ReadBody
 * unpacks a block's body and ReadBlock passes it to the reader for its kind, which fills the
 * Inspection. FindVolumes and PlaceFiles run after that walk, because they need the position of
 * the file data and the complete sets. VerifyFiles and FormatInspection work from the finished
 * Inspection. Damage inside blocks is collected as lines in problems, so one report can show
 * several faults.
 */
#include "builder/setup_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "builder/compress.h"
#include "builder/entries.h"
#include "builder/entry_names.h"
#include "builder/messages.h"
#include "builder/volumes.h"
#include "format/checksum.h"
#include "format/container.h"
#include "format/uninstall_log.h"
#include "format/views.h"

namespace setupkit {

namespace fs = std::filesystem;

namespace {

// Larger bodies are refused rather than allocated on a damaged header's word.
const uint32_t kMaxUnpacked = 512u << 20;
// Entries of one list (images, files of a set, uninstall keys) the report
// holds: a small body can unpack to millions of them.
const uint32_t kMaxListed = 1u << 20;

std::string TooMany(const std::string& what, uint64_t count) {
    return what + " counts " + std::to_string(count) + " entries; only the first " + std::to_string(kMaxListed) +
           " are read";
}

// digits is a minimum width: Hex(0x1F, 4) gives "0x001F", and a larger value runs longer instead
// of being cut. The buffer has room for "0x" and the eight digits of any 32-bit value.
std::string Hex(uint32_t v, int digits) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// offset is where the block's header starts, not its body, so that it matches the offset column of
// the block table.
std::string At(uint32_t offset, uint16_t id) {
    return "block at offset " + std::to_string(offset) + " (" + BlockName(id) + ")";
}

// Stands in for optional texts that are absent, because building a std::string from a null pointer
// is undefined.
std::string Text(const char* s) { return s ? s : ""; }

void ReadSetupInfo(const Bytes& body, Inspection& r) {
    SetupInfoView v;
    if (!ParseSetupInfo({body.data(), (uint32_t)body.size()}, &v)) {
        r.problems.push_back("the setup info record is damaged (an offset leaves the block)");
        return;
    }
    // Set only once the record has parsed. ReadBlock refuses a second record by this flag, so a
    // damaged first one leaves room for a readable later one, and CheckExtension takes it to mean
    // that identity is filled in.
    r.hasSetupInfo = true;
    r.setupFlags = v.flags;
    r.setupFlags2 = v.flags2;
    r.wizardWidth = v.wizardWidth;
    r.wizardHeight = v.wizardHeight;
    // The font bytes are laid out like a LOGFONTA: height at 0, weight at 16, face name at 28. The
    // name may fill its 32 bytes without a NUL, so its length is searched for within that bound.
    r.fontHeight = (int32_t)GetU32(v.font);
    r.fontWeight = (int32_t)GetU32(v.font + 16);
    r.fontFace.assign((const char*)v.font + 28, strnlen((const char*)v.font + 28, 32));
    r.checkRoot = v.checkRoot;
    r.checkKey = Text(v.checkKey);
    r.requiredFile = Text(v.requiredFile);
    r.downloadLocation = Text(v.downloadLocation);
    memcpy(r.identity.data(), v.identity, PACKAGE_IDENTITY_SIZE);
    for (int t = 0; t < SCREEN_TYPE_COUNT; t++) {
        ScreenLayoutView l;
        // A screen type with a zero layout offset simply has no layout. Only a nonzero offset that
        // fails to parse is a problem.
        if (ParseScreenLayout(v, t, &l))
            r.layouts.push_back({t, l.sideWidth, l.headerHeight, l.sideImage, l.headerImage, l.screenControlCount,
                                 l.headerControlCount});
        else if (v.screenLayouts[t])
            r.problems.push_back("the layout of screen type " + std::to_string(t) + " or its controls leave the setup info");
    }
    // The count is kept only when the controls could be found, so FormatInspection does not print
    // a number that the record cannot back up.
    if (v.barControlCount && !ButtonBarControls(v))
        r.problems.push_back("the button bar's controls leave the setup info");
    else
        r.barControls = v.barControlCount;
}

void ReadImages(const Bytes& body, Inspection& r) {
    ByteView table{body.data(), (uint32_t)body.size()};
    // The count is the file's claim. The loop below also stops at table.size / 4, since each image
    // needs a 4-byte word in the table, and at kMaxListed. A body of 40 bytes is therefore tried
    // for 10 images at most, whatever its count says.
    uint32_t count = body.size() >= 4 ? GetU32(body.data()) : 0;
    // A count the table has no room for gets its own message at the end of the function, so one
    // bad count is not reported twice.
    if (count > kMaxListed && count <= table.size / 4) r.problems.push_back(TooMany("the image table", count));
    uint32_t damaged = 0;
    for (uint32_t i = 1; i <= count && i <= table.size / 4 && i <= kMaxListed; i++) {
        uint32_t size;
        const uint8_t* dib = ImageFromTable(table, i, &size);
        if (!dib) {
            // Sixteen damaged images are named and the rest are only counted: 20 bad ones give 16
            // lines here and one line about 4 more below. Without this a damaged table could flood
            // the report.
            if (++damaged <= 16) r.problems.push_back("image " + std::to_string(i) + " of the image table is damaged or outside it");
            // The placeholder keeps the list in step with the table, as FormatInspection prints
            // the position plus one as the image number.
            r.images.push_back("?");
            continue;
        }
        // Width, height and bit depth lie at offsets 4, 8 and 14 of a BITMAPINFOHEADER.
        r.images.push_back(std::to_string((int32_t)GetU32(dib + 4)) + "x" + std::to_string(std::abs((int32_t)GetU32(dib + 8))) +
                           " " + std::to_string(GetU16(dib + 14)) + "-bit");
    }
    if (damaged > 16) r.problems.push_back(std::to_string(damaged - 16) + " more images of the image table are damaged");
    if (count > table.size / 4) r.problems.push_back("the image table counts more images than it holds");
}

// ReadBlock has already appended the set, so its number is sets.size() - 1. When the block does
// not parse, the set stays in the list without texts. Blocks that follow still have a set to
// attach to, and later sets keep their numbers.
void ReadLanguage(const Bytes& body, InspectedSet& set, Inspection& r) {
    LanguageView v;
    if (!ParseLanguageBlock({body.data(), (uint32_t)body.size()}, &v)) {
        r.problems.push_back("the language block of set " + std::to_string(r.sets.size() - 1) +
                             " is damaged (an offset or message group leaves the block)");
        return;
    }
    set.setName = v.setName;
    set.displayName = SetNameDisplay(v.setName);
    // A shorter display name means that the set name carries a language list. For
    // "#Lang=1033,1031#English" the sizes are 23 and 7, and 23 - 7 - 7 = 9 characters from
    // position 6 are "1033,1031". The constant 7 is the six characters before the list plus the
    // mark behind it.
    if (set.displayName.size() != set.setName.size()) {
        // "#Lang=" ... "#" shown name: the list lies between the two marks.
        set.languageList = set.setName.substr(6, set.setName.size() - set.displayName.size() - 7);
    }
    set.product = v.productName;
    set.codePage = v.codePage;
    set.defaultDir = Text(v.defaultDir);
    // The sequence may fill its whole array without an end mark, so the index is tested before the
    // element is read.
    for (int i = 0; i < SCREEN_SEQUENCE_SIZE && v.screenSequence[i] != SCREEN_SEQUENCE_END; i++)
        set.screens.push_back(v.screenSequence[i]);
    // A group starts with a 16-bit count. Empty messages are stored as well, so that a position in
    // the list stays the message's index in its group; messageCounts counts only those that have
    // text.
    for (int g = 0; g < MESSAGE_GROUP_COUNT; g++) {
        if (!v.groups[g]) continue;
        uint16_t n = GetU16(v.groups[g]);
        for (uint32_t i = 0; i < n; i++) {
            set.messages[g].push_back(GroupMessage(v.groups[g], i));
            if (!set.messages[g].back().empty()) set.messageCounts[g]++;
        }
    }
}

void ReadFileList(const Bytes& body, InspectedSet& set, Inspection& r) {
    ByteView list{body.data(), (uint32_t)body.size()};
    uint32_t count;
    // Set before the list is parsed, so that a damaged list still counts as the set's one list and
    // ReadBlock refuses another.
    set.hasFileList = true;
    // The loop below does not test its records again and relies on this check of the whole list.
    // Records vary in length, so each one is found only through the offset returned for the one
    // before it.
    if (!ParseFileList(list, &count)) {
        r.problems.push_back("the file list of set " + std::to_string(r.sets.size() - 1) +
                             " is damaged (a record or string leaves the block)");
        return;
    }
    if (count > kMaxListed) {
        r.problems.push_back(TooMany("the file list of set " + std::to_string(r.sets.size() - 1), count));
        count = kMaxListed;
    }
    uint32_t off = FL_FIRST_ENTRY;
    for (uint32_t i = 0; i < count; i++) {
        FileEntryView e;
        off = ParseFileEntry(list, off, &e);
        // The closing -1 says that the compression method is not known yet. PlaceFiles replaces it
        // with the first stored byte where there is one, and MethodName prints a value that is
        // still negative as "-".
        InspectedFile f{e.strings[0], e.fileSize, e.storedSize, e.dataOffset, e.fileChecksum, e.flags, e.flags2,
                        e.targetFolder, e.kind, -1};
        f.targetPath = e.strings[FE_STRING_TARGET_DIR];
        f.iconIndex = e.iconIndex;
        f.shortcutStrings.assign(e.strings + 1, e.strings + 8);
        if (e.version) {
            f.hasVersion = true;
            f.versionMS = GetU32(e.version);
            f.versionLS = GetU32(e.version + 4);
            // FE_VERSION_LANGUAGE counts from the start of the record, while e.version points at
            // the block behind the fixed part. Taking off the fixed size turns the one kind of
            // offset into the other.
            f.languageId = GetU32(e.version + FE_VERSION_LANGUAGE - FE_FIXED_SIZE);
        }
        set.files.push_back(std::move(f));
    }
}

// The Windows root keys from HKEY_CLASSES_ROOT to HKEY_USERS are the values 0x80000000 to
// 0x80000003, so the difference indexes the table: 0x80000002 gives "HKLM". For other values the
// result is null, and ReadKeys prints the number instead.
const char* RootName(uint32_t root) {
    static const char* const kRoots[] = {"HKCR", "HKCU", "HKLM", "HKU"};
    return root >= 0x80000000u && root <= 0x80000003u ? kRoots[root - 0x80000000u] : nullptr;
}

// The key records of a ULOG_REGISTRY_KEYS block; the problem, or empty.
std::string ReadKeys(const uint8_t* p, uint32_t size, InspectedSet& set) {
    // The caller has made sure that the 4-byte count is there. Each record behind it is a 4-byte
    // root, a 2-byte name length and the name itself, which is taken by length and not by a
    // closing NUL.
    uint32_t count = GetU32(p), at = 4;
    for (uint32_t i = 0; i < count; i++) {
        // at does not pass size, so neither subtraction can wrap. With size 20 and at 4, 16 bytes
        // remain and 10 of them lie behind the record's head: a name of 10 bytes fits and one of
        // 11 is refused.
        if (size - at < 6 || size - at - 6 < GetU16(p + at + 4)) return "a key record leaves its block";
        // The limit covers all key blocks of the set together, since they share one list. Keys
        // read before a problem stay in that list.
        if (set.uninstallKeys.size() == kMaxListed) return TooMany("a key block", count);
        uint32_t root = GetU32(p + at);
        uint16_t n = GetU16(p + at + 4);
        std::string name = RootName(root) ? RootName(root) : Hex(root, 8);
        set.uninstallKeys.push_back(name + "\\" + std::string((const char*)p + at + 6, n));
        at += 6 + n;
    }
    return "";
}

// The log blocks the runtime appends to the uninstall log unread.
void ReadUninstallKeys(const Bytes& body, InspectedSet& set, Inspection& r) {
    std::string where = "the uninstall keys of set " + std::to_string(r.sets.size() - 1);
    set.hasUninstallKeys = true;
    std::map<uint16_t, size_t> others;  // one note per kind, however many there are
    // The body is a chain of blocks with the same headers as the package itself. A header or size
    // that does not fit ends the walk, because the start of the next block cannot be known from
    // it.
    for (size_t pos = 0; pos < body.size();) {
        if (body.size() - pos < BLOCK_HEADER_SIZE) {
            r.problems.push_back(where + " end inside a block header");
            break;
        }
        BlockHeader h = ParseBlockHeader(&body[pos]);
        const uint8_t* p = &body[pos + BLOCK_HEADER_SIZE];
        size_t left = body.size() - pos - BLOCK_HEADER_SIZE;
        if (h.size > left) {
            r.problems.push_back(where + ": a block claims more bytes than there are");
            break;
        }
        if (h.id == ULOG_UNINSTALL_OPTIONS) {
            // The options are plain 32-bit words. Up to three bytes left over at the end are
            // passed over.
            for (uint32_t i = 0; i + 4 <= h.size; i += 4) set.uninstallOptions.push_back(GetU32(p + i));
        } else if (h.id == ULOG_TEXTS && h.size >= 4) {
            ByteView texts{p, h.size};
            uint32_t at = LOG_FIRST_RECORD, count = LogRecordCount(texts);
            for (uint32_t i = 0; i < count && i < kMaxListed; i++) {
                LogText t;
                // ReadLogText moves at on to the next text. A text that fails ends only this inner
                // loop: h.size has been checked already, so the next block can still be found and
                // read.
                if (!ReadLogText(texts, &at, &t)) {
                    r.problems.push_back(where + ": an uninstaller text leaves its block");
                    break;
                }
                set.uninstallTexts.push_back(std::string(t.chars, t.length));
            }
        } else if (h.id == ULOG_REGISTRY_KEYS && h.size >= 4) {
            std::string problem = ReadKeys(p, h.size, set);
            if (!problem.empty()) {
                r.problems.push_back(where + ": " + problem);
                break;
            }
        } else {
            // Text and key blocks too short for their 4-byte count end up here too, and are noted
            // by their id like an unknown kind.
            others[h.id]++;
        }
        pos += BLOCK_HEADER_SIZE + h.size;
    }
    for (const auto& [id, n] : others)
        r.notes.push_back(where + " hold " + (n == 1 ? "a block " : std::to_string(n) + " blocks ") + Hex(id, 4));
}

void ReadScreenSizes(const Bytes& body, Inspection& r) {
    int32_t n;
    if (!ParseScreenSizes({body.data(), (uint32_t)body.size()}, &n)) {
        r.problems.push_back("the screen size list counts more entries than its block holds");
        return;
    }
    // Behind the 4-byte count lie pairs of 32-bit numbers, 8 bytes to a pair, so entry 1 is read
    // from offsets 12 and 16.
    for (int32_t i = 0; i < n; i++)
        r.screenSizes.push_back({(int32_t)GetU32(&body[4 + 8 * i]), (int32_t)GetU32(&body[8 + 8 * i])});
}

void CheckExtension(const Bytes& body, Inspection& r) {
    // The expected tag is computed from the package identity, which ReadSetupInfo fills in. The
    // extension block can therefore be checked only when it comes after a readable setup info
    // block.
    if (!r.hasSetupInfo) {
        r.problems.push_back("the extension DLL comes before the setup info; its tag cannot be checked");
        return;
    }
    if (body.size() < EXTENSION_TAG_SIZE) {
        r.problems.push_back("the extension DLL block is shorter than its tag");
        return;
    }
    // Shorter bodies have returned above, so this cannot wrap. The tag stands in front and is not
    // part of the DLL size that goes into it.
    uint32_t image = (uint32_t)body.size() - EXTENSION_TAG_SIZE;
    if (GetU32(body.data()) == ExtensionTag(image, r.identity.data()))
        r.notes.push_back("extension DLL: " + std::to_string(image) + " bytes, tag matches");
    else
        r.problems.push_back("the extension DLL's tag does not match the package; the runtime ignores it");
}

// The body as the runtime gets it; false (with a problem) when it cannot.
bool ReadBody(const Bytes& file, uint32_t bodyAt, const BlockHeader& h, Inspection& r, Bytes* body,
              uint32_t* unpacked) {
    // InspectSetupFile has already checked that all h.size bytes are in the file, so only sizes
    // stated inside the body are tested here.
    const uint8_t* p = file.data() + bodyAt;
    std::string where = At(bodyAt - BLOCK_HEADER_SIZE, h.id);
    if (h.id == BLOCK_PREVIEW) {
        // Read as four raw bytes whatever the flags say.
        if (h.size < PREVIEW_SIZE) {
            r.problems.push_back(where + ": shorter than 4 bytes");
            return false;
        }
        body->assign(p, p + PREVIEW_SIZE);
    } else if (h.flags & BLOCKF_COMPRESSED) {
        // The prefix is the unpacked size in four bytes and the method in one; the compressed
        // stream starts at p + 5.
        if (h.size < COMPRESSED_PREFIX_SIZE) {
            r.problems.push_back(where + ": compressed body shorter than its 5-byte prefix");
            return false;
        }
        *unpacked = GetU32(p);
        // The declared size has already gone to the caller, so a body refused from here on still
        // shows it in the block table.
        uint8_t method = p[4];
        if (method != METHOD_ZLIB && method != METHOD_BZIP2) {
            r.problems.push_back(where + ": unknown compression method " + std::to_string(method));
            return false;
        }
        // A claim no stream of this size can meet is refused before anything is unpacked.
        if (*unpacked > kMaxUnpacked || (method == METHOD_ZLIB && *unpacked > MaxInflatedSize(h.size - 5))) {
            // For bzip2 only the 512 MiB cap applies. A zlib claim is also held against the most
            // that h.size - 5 bytes can inflate to.
            r.problems.push_back(where + ": declares " + std::to_string(*unpacked) + " unpacked bytes from " +
                                 std::to_string(h.size - 5) + " compressed ones");
            return false;
        }
        Compression c = method == METHOD_ZLIB ? Compression::Zlib : Compression::Bzip2;
        // The declared size goes in as the limit, so a stream that unpacks to more fails here. One
        // that unpacks to less passes and is caught by the size comparison after it.
        if (!DecompressStream(c, p + 5, h.size - 5, *unpacked, body)) {
            r.problems.push_back(where + ": the compressed body is damaged or larger than declared");
            return false;
        }
        // The runtime refuses a body shorter than declared as damaged.
        if (body->size() != *unpacked) {
            r.problems.push_back(where + ": decompresses to " + std::to_string(body->size()) + " bytes, declares " +
                                 std::to_string(*unpacked));
            return false;
        }
    } else {
        body->assign(p, p + h.size);
    }
    return true;
}

// File lists, uninstall keys and entry blocks carry no set number. They belong to the set that the
// latest language block opened, so the order of blocks in the file decides where they go. A block
// whose id has no case here appears in the block table, but its content is not looked into.
void ReadBlock(uint16_t id, const Bytes& body, Inspection& r) {
    switch (id) {
    case BLOCK_SETUP_INFO:
        if (r.hasSetupInfo) r.problems.push_back("a second setup info block");
        else ReadSetupInfo(body, r);
        break;
    case BLOCK_LANGUAGE:
        if (r.sets.size() == MAX_LANGUAGE_SETS) {
            r.problems.push_back("more than 16 language sets");
            break;
        }
        r.sets.emplace_back();
        ReadLanguage(body, r.sets.back(), r);
        break;
    case BLOCK_FILE_LIST:
        if (r.sets.empty()) r.problems.push_back("a file list before the first language block");
        else if (r.sets.back().hasFileList) r.problems.push_back("a second file list in one language set");
        else ReadFileList(body, r.sets.back(), r);
        break;
    case BLOCK_UNINSTALL_KEYS:
        if (r.sets.empty()) r.problems.push_back("uninstall keys before the first language block");
        else ReadUninstallKeys(body, r.sets.back(), r);
        break;
    case BLOCK_INI_ENTRIES:
    case BLOCK_REGISTRY_ENTRIES:
    case BLOCK_FILE_EDITS:
        if (r.sets.empty()) r.problems.push_back(std::string(BlockName(id)) + " before the first language block");
        else if (!DescribeEntryBlock(id, body, &r.sets.back().entries))
            r.problems.push_back(std::string(BlockName(id)) + " of set " + std::to_string(r.sets.size() - 1) +
                                 ": a count or a text runs past the block");
        break;
    case BLOCK_UNINSTALLER:
        r.hasUninstaller = true;
        r.uninstallerSize = (uint32_t)body.size();
        break;
    case BLOCK_SCREEN_SIZES: ReadScreenSizes(body, r); break;
    case BLOCK_IMAGES: ReadImages(body, r); break;
    case BLOCK_EXTENSION_DLL: CheckExtension(body, r); break;
    case BLOCK_DOWNLOAD_HASHES:
        if (body.size() % DH_RECORD_SIZE) r.problems.push_back("the download hashes end inside a record");
        // The digests are keyed by data offset, which is how PlaceFiles and FormatInspection look
        // them up for downloaded files. If an offset occurs twice, the later digest replaces the
        // earlier one. A partial record at the end is reported above and not read.
        for (size_t at = 0; at + DH_RECORD_SIZE <= body.size(); at += DH_RECORD_SIZE) {
            auto& digest = r.downloadHashes[GetU32(&body[at + DH_DATA_OFFSET])];
            memcpy(digest.data(), &body[at + DH_SHA256], digest.size());
        }
        break;
    case BLOCK_PREVIEW:
        // ReadBody has cut the body to its four bytes, so both words are there. The flag keeps
        // PlaceFiles and VerifyFiles from looking for stored data.
        r.preview = true;
        r.notes.push_back("preview: screen " + std::to_string(GetU16(&body[0])) + ", language set " +
                          std::to_string(GetU16(&body[2])));
        break;
    default: break;
    }
}

// Folders, external and source-media entries have no stored data, and
// downloaded ones keep theirs in a data file of its own.
bool HoldsData(const InspectedFile& f) {
    // PlaceFiles, FormatVolumes and VerifyFiles all filter with this test before they treat an
    // entry's offset and stored size as a range of the stream.
    return !(f.flags & (EF_FOLDER | EF_EXTERNAL | EF_SOURCE_MEDIA | EF_DOWNLOAD));
}

// The volume files beside the setup file, taken as the runtime takes
// them: one after the other, until one is missing or unusable.
void FindVolumes(const fs::path& path, Inspection& r) {
    // The setup file itself is volume 0 and starts the stream at offset 0. Its path is left empty,
    // which tells ReadStream to take the bytes from memory. An empty path argument means there is
    // no place to look for more volumes, so the loop does not run.
    r.volumes = {{path.empty() ? "the setup file" : path.filename().u8string(), {}, r.fileDataLength, 0}};
    r.streamLength = r.fileDataLength;
    for (unsigned k = 1; !path.empty() && k <= kMaxVolumeFiles; k++) {
        fs::path v = VolumePath(path, k);
        std::error_code ec;
        if (!fs::exists(v, ec)) break;
        std::string name = v.filename().u8string();
        uintmax_t size = fs::file_size(v, ec);
        std::ifstream in(v, std::ios::binary);
        uint8_t raw[FILE_DATA_PREFIX];
        // The size is meaningless when ec is set, so that is tested first. Having read the length
        // word also means that size - sizeof raw below has enough to subtract from.
        if (ec || !in.read((char*)raw, sizeof raw)) {
            r.problems.push_back(name + " cannot be read or is shorter than its length word");
            break;
        }
        uint32_t held = GetU32(raw);
        // Only too few bytes stop the search. Bytes beyond the stated length are left out of the
        // stream.
        if (held > size - sizeof raw) {
            r.problems.push_back(name + " is cut short: " + std::to_string(size - sizeof raw) + " of its " +
                                 std::to_string(held) + " bytes of file data are there");
            break;
        }
        if (r.streamLength + held > 0xFFFFFFFFu) {
            r.problems.push_back("with " + name + " the volumes hold more than 4 GiB of file data");
            break;
        }
        // A volume starts where the stream so far ends. With 1000 bytes in the setup file, a first
        // volume of 500 gets stream offset 1000 and raises streamLength to 1500.
        r.volumes.push_back({name, v, held, r.streamLength});
        r.streamLength += held;
    }
}

// n bytes of the stream from offset at, read across the volumes; false
// when they are not all there.
bool ReadStream(const Bytes& file, const Inspection& r, uint64_t at, uint64_t n, Bytes* out) {
    out->clear();
    // The volumes follow one another without gaps, so at is never before the start of the volume
    // being read. With 1000 bytes in the setup file, a read of 30 from offset 990 takes 10 there;
    // then at is 1000 and n is 20, and the rest comes from the start of the next volume.
    for (const auto& v : r.volumes) {
        uint64_t end = v.streamStart + v.dataSize;
        if (n == 0 || at >= end) continue;
        uint64_t take = std::min(n, end - at), from = at - v.streamStart;
        size_t had = out->size();
        if (v.path.empty()) {
            uint64_t pos = r.fileDataOffset + from;
            // The volume's size is what the length word claims, and a truncated setup file holds
            // less, so the real end of the bytes is checked as well.
            if (pos + take > file.size()) return false;
            out->insert(out->end(), file.begin() + (long)pos, file.begin() + (long)(pos + take));
        } else {
            std::ifstream in(v.path, std::ios::binary);
            // The new bytes go behind those gathered from earlier volumes. The length word at the
            // front of a volume file is not part of the stream, so the seek steps over it.
            out->resize(had + take);
            if (!in.seekg((std::streamoff)(FILE_DATA_PREFIX + from)) || !in.read((char*)out->data() + had, (std::streamsize)take))
                return false;
        }
        at += take;
        n -= take;
    }
    return n == 0;
}

// Method bytes and bounds of the stored data, once the file data is known.
void PlaceFiles(const Bytes& file, const fs::path& path, Inspection& r) {
    // Nothing is placed for a preview, so its files keep the method -1.
    if (r.preview) return;
    uint64_t used = 0;
    for (size_t s = 0; s < r.sets.size(); s++)
        for (auto& f : r.sets[s].files) {
            std::string who = "set " + std::to_string(s) + ", '" + f.path + "': ";
            // This comes before the HoldsData test, which passes over downloads. For them
            // dataOffset is the key of the hash record and goes into the data file's name; it is
            // not a place in the stream.
            if (f.flags & EF_DOWNLOAD) {
                // The runtime refuses such data files.
                if (!r.downloadHashes.count(f.dataOffset)) r.problems.push_back(who + "downloaded, but its data file has no SHA-256");
                if (r.downloadLocation.empty()) r.problems.push_back(who + "downloaded, but the package names no download location");
            }
            if (!HoldsData(f)) continue;
            // Once dataOffset is known to be below streamLength, the subtraction cannot wrap. With
            // a stream of 1500 bytes and an offset of 1400, a stored size of 100 fits and 101 does
            // not.
            if (!r.hasFileData || f.dataOffset >= r.streamLength || f.storedSize > r.streamLength - f.dataOffset) {
                // volumes includes the setup file, so its size is the number of the first volume
                // that FindVolumes did not take: with the setup file and one volume, volume 2 is
                // named.
                std::string next = path.empty() ? "" : VolumePath(path, (unsigned)r.volumes.size()).filename().u8string();
                r.problems.push_back(who + "stored data lies outside the file data" +
                                     (next.empty() || !r.hasFileData ? "" : " (is " + next + " missing?)"));
                continue;
            }
            // Tracks the furthest end of stored data over all sets, for the search for unused
            // volumes below. Entries outside the stream have been left behind by then and do not
            // raise it.
            used = std::max(used, (uint64_t)f.dataOffset + f.storedSize);
            // The first stored byte names the compression method and the compressed stream follows
            // it. If it cannot be read, method stays -1 and VerifyFiles reports the data as
            // missing.
            Bytes method;
            if (f.storedSize > 0 && ReadStream(file, r, f.dataOffset, 1, &method)) f.method = method[0];
        }
    // Starts at 1 to leave out the setup file. If the furthest stored data ends at 1000, a volume
    // that starts at stream offset 1000 or later holds none of it.
    for (size_t k = 1; k < r.volumes.size(); k++)
        if (r.volumes[k].streamStart >= used)
            r.notes.push_back(r.volumes[k].name + " holds no file's data (left from another build?)");
}

// Text that fills its column or runs over still gets one space, so neighbouring columns stay
// apart. Pad("zlib", 7) adds three.
std::string Pad(const std::string& s, size_t width) { return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' '); }

std::string MethodName(int m) {
    if (m == METHOD_ZLIB) return "zlib";
    if (m == METHOD_BZIP2) return "bzip2";
    return m < 0 ? "-" : "?" + std::to_string(m);
}

// Each volume with the range of the stream it holds and the files whose
// stored data lies in it, marked where it runs over a boundary.
std::string FormatVolumes(const Inspection& r) {
    std::string o = "Volumes: " + std::to_string(r.volumes.size()) + ", " + std::to_string(r.streamLength) +
                    " bytes of file data\n";
    for (size_t k = 0; k < r.volumes.size(); k++) {
        const InspectedVolume& v = r.volumes[k];
        uint64_t end = v.streamStart + v.dataSize;
        o += "  " + v.name + ": " + std::to_string(v.dataSize) + " bytes from stream offset " +
             std::to_string(v.streamStart) + "\n";
        for (size_t s = 0; s < r.sets.size(); s++) {
            std::string names;
            for (const auto& f : r.sets[s].files) {
                uint64_t from = f.dataOffset, to = from + f.storedSize;
                // Both ranges exclude their end. A file at offset 990 with 30 stored bytes reaches
                // to 1020, so it is listed in a volume that ends at 1000 and again, as continued,
                // in the one that starts there. Ranges that leave the stream are not listed.
                if (!HoldsData(f) || f.storedSize == 0 || to > r.streamLength || from >= end || to <= v.streamStart)
                    continue;
                names += (names.empty() ? "" : ", ") + f.path;
                if (from < v.streamStart) names += " (continued)";
                if (to > end && k + 1 < r.volumes.size()) names += " (continues in " + r.volumes[k + 1].name + ")";
            }
            if (!names.empty()) o += "    set " + std::to_string(s) + ": " + names + "\n";
        }
    }
    return o;
}

}  // namespace

// An unknown id gives "?" and not null, because callers put the result straight into strings.
const char* BlockName(uint16_t id) {
    switch (id) {
    case BLOCK_SETUP_INFO: return "SETUP_INFO";
    case BLOCK_IMAGES: return "IMAGES";
    case BLOCK_BACKGROUND_IMAGE: return "BACKGROUND_IMAGE";
    case BLOCK_BACKGROUND_TITLE: return "BACKGROUND_TITLE";
    case BLOCK_EXTENSION_DLL: return "EXTENSION_DLL";
    case BLOCK_FILE_LIST: return "FILE_LIST";
    case BLOCK_PREVIEW: return "PREVIEW";
    case BLOCK_TITLE_STYLE: return "TITLE_STYLE";
    case BLOCK_LANGUAGE: return "LANGUAGE";
    case BLOCK_UNINSTALLER: return "UNINSTALLER";
    case BLOCK_INI_ENTRIES: return "INI_ENTRIES";
    case BLOCK_REGISTRY_ENTRIES: return "REGISTRY_ENTRIES";
    case BLOCK_FILE_EDITS: return "FILE_EDITS";
    case BLOCK_SCREEN_SIZES: return "SCREEN_SIZES";
    case BLOCK_UNINSTALL_KEYS: return "UNINSTALL_KEYS";
    case BLOCK_EXTENSION_DATA: return "EXTENSION_DATA";
    case BLOCK_DOWNLOAD_HASHES: return "DOWNLOAD_HASHES";
    case BLOCK_FILE_DATA: return "FILE_DATA";
    default: return "?";
    }
}

// The two exceptions thrown here are for a file without a package and for one whose offsets do not
// fit 32 bits. After those checks, a broken block chain ends the walk and is recorded in problems,
// and what was read up to there is still returned.
Inspection InspectSetupFile(const Bytes& file, const fs::path& path) {
    Inspection r;
    // The minimum is taken before the cast, so a file beyond 4 GiB cannot wrap to a small window.
    uint32_t window = (uint32_t)std::min<size_t>(file.size(), PACKAGE_SEARCH_END);
    r.signatureOffset = FindPackageSignature(file.data(), window, 0);
    if (r.signatureOffset == 0)
        throw BuildError("no setup package: the signature is not within the first 200,000 bytes");
    if (file.size() > 0xFFFFFFFFu) throw BuildError("the file is larger than 4 GiB");
    uint32_t size = (uint32_t)file.size();
    uint32_t pos = r.signatureOffset + sizeof PACKAGE_MAGIC;
    while (true) {
        // Each turn adds only a header and a body already checked against the bytes left, so the
        // subtraction cannot wrap.
        if (size - pos < BLOCK_HEADER_SIZE) {
            r.problems.push_back("the blocks end at offset " + std::to_string(pos) + " without a file data block");
            break;
        }
        BlockHeader h = ParseBlockHeader(file.data() + pos);
        uint32_t bodyAt = pos + BLOCK_HEADER_SIZE;
        // The block is listed before its size is checked, so the table also shows the one that
        // ended the walk. The last field is the unpacked size, which equals the stored size until
        // ReadBody puts a declared one there.
        r.blocks.push_back({pos, h.id, h.flags, h.size, h.size});
        // File data ends the chain. Its body is a length word and then the stream, and that word,
        // not the header's size, is the length used from here on. It is handled before the general
        // size check, so a truncated package is still described.
        if (h.id == BLOCK_FILE_DATA) {
            if (size - bodyAt < FILE_DATA_PREFIX) {
                r.problems.push_back("the file data block is cut short");
                break;
            }
            r.hasFileData = true;
            r.fileDataLength = GetU32(file.data() + bodyAt);
            r.fileDataOffset = bodyAt + FILE_DATA_PREFIX;
            if (r.fileDataLength != h.size)
                r.problems.push_back("the file data header says " + std::to_string(h.size) + " bytes, its length word " +
                                     std::to_string(r.fileDataLength));
            // The prefix test above keeps this from wrapping. For a length word of 1000, 900 bytes
            // present are a problem, while 1100 only give a note about the 100 that follow.
            uint32_t present = size - r.fileDataOffset;
            if (present < r.fileDataLength)
                r.problems.push_back("the file data is truncated: " + std::to_string(present) + " of " +
                                     std::to_string(r.fileDataLength) + " bytes present");
            else if (present > r.fileDataLength)
                r.notes.push_back(std::to_string(present - r.fileDataLength) + " bytes follow the file data");
            break;
        }
        if (h.size > size - bodyAt) {
            r.problems.push_back(At(pos, h.id) + ": claims " + std::to_string(h.size) + " bytes, only " +
                                 std::to_string(size - bodyAt) + " remain");
            break;
        }
        Bytes body;
        // A zero-size block has no body and the runtime passes over it.
        if (h.size != 0 && ReadBody(file, bodyAt, h, r, &body, &r.blocks.back().unpacked)) ReadBlock(h.id, body, r);
        // This step is taken even when the body could not be read, because the stored size alone
        // leads to the next block.
        pos = bodyAt + h.size;
    }
    if (!r.hasSetupInfo) r.problems.push_back("no readable setup info block");
    if (r.sets.empty()) r.problems.push_back("no language set");
    // FindVolumes has to run first, as PlaceFiles tests entries against the streamLength that it
    // sets.
    if (r.hasFileData) FindVolumes(path, r);
    PlaceFiles(file, path, r);
    return r;
}

// Unpacks each stored file and compares size and checksum with its entry. The methods that
// PlaceFiles found are taken from r, so file must be the same bytes that r was made from. Problems
// go into the returned list, not into r. Entries of a kind other than 0 are passed over, and a
// preview gives an empty list.
std::vector<std::string> VerifyFiles(const Bytes& file, const Inspection& r) {
    std::vector<std::string> problems;
    for (size_t s = 0; s < r.sets.size() && !r.preview; s++)
        for (const auto& f : r.sets[s].files) {
            if (!HoldsData(f) || f.kind != 0) continue;
            std::string who = "set " + std::to_string(s) + ", '" + f.path + "': ";
            // A negative method means that PlaceFiles found the data outside the stream or could
            // not read its first byte.
            if (!r.hasFileData || f.method < 0 || f.storedSize == 0) {
                problems.push_back(who + "stored data missing");
                continue;
            }
            if (f.method != METHOD_ZLIB && f.method != METHOD_BZIP2) {
                problems.push_back(who + "unknown method " + std::to_string(f.method));
                continue;
            }
            // One stored byte is the method, so only storedSize - 1 bytes can inflate. An
            // impossible size is refused before any stored data is read.
            if (f.method == METHOD_ZLIB && f.fileSize > MaxInflatedSize(f.storedSize - 1)) {
                problems.push_back(who + "claims " + std::to_string(f.fileSize) + " bytes, more than its " +
                                   std::to_string(f.storedSize) + " stored bytes can unpack to");
                continue;
            }
            Bytes stored;
            if (!ReadStream(file, r, f.dataOffset, f.storedSize, &stored)) {
                problems.push_back(who + "stored data cut off by the end of the file");
                continue;
            }
            // Summed as it unpacks: a file is never held whole.
            uint64_t size = 0;
            uint32_t sum = 0;
            // DecompressStream calls this with one piece after another. Each call continues from
            // the sum so far, and the total size is kept for the comparison at the end.
            auto add = [&](const uint8_t* p, size_t n) {
                sum = RollingChecksum(sum, p, (uint32_t)n);
                size += n;
            };
            // A lone method byte has no stream behind it. Size and sum then stay 0, which matches
            // only an entry with size 0 and checksum 0.
            if (f.storedSize > 1) {
                Compression c = f.method == METHOD_ZLIB ? Compression::Zlib : Compression::Bzip2;
                if (!DecompressStream(c, &stored[1], f.storedSize - 1, f.fileSize, add)) {
                    problems.push_back(who + "stored data is damaged or larger than the file's size");
                    continue;
                }
            }
            // The size is compared first, so a file that comes out short is reported as short and
            // not as a checksum mismatch.
            if (size != f.fileSize)
                problems.push_back(who + "unpacks to " + std::to_string(size) + " bytes, not " + std::to_string(f.fileSize));
            else if (sum != f.checksum)
                problems.push_back(who + "checksum mismatch");
        }
    return problems;
}

// Works only from the Inspection and opens no file. The text goes from the block table over the
// facts shared by all sets to the sets themselves, then to the file data and its volumes.
std::string FormatInspection(const Inspection& r) {
    std::string o = "Package signature at offset " + std::to_string(r.signatureOffset) + "\n\nBlocks:\n";
    o += "  " + Pad("offset", 11) + Pad("id", 8) + Pad("name", 18) + Pad("flags", 8) + Pad("size", 11) + "unpacked\n";
    for (const auto& b : r.blocks)
        o += "  " + Pad(std::to_string(b.offset), 11) + Pad(Hex(b.id, 4), 8) + Pad(BlockName(b.id), 18) +
             Pad(Hex(b.flags, 4), 8) + Pad(std::to_string(b.size), 11) + std::to_string(b.unpacked) + "\n";
    if (r.hasSetupInfo) {
        o += "\nSetup info: flags " + Hex(r.setupFlags, 8) + (r.setupFlags & SIF_SILENT ? " (silent)" : "") +
             ", flags2 " + Hex(r.setupFlags2, 8) + ", wizard " +
             std::to_string(r.wizardWidth) + "x" + std::to_string(r.wizardHeight) + ", font \"" + r.fontFace + "\" " +
             std::to_string(r.fontHeight) + " weight " + std::to_string(r.fontWeight) + "\n  identity ";
        // Hex puts "0x" in front of the two digits; dropping it lets the identity run together as
        // one hex string.
        for (uint8_t b : r.identity) o += Hex(b, 2).substr(2);
        // A zero root means that the package has no installed check, so checkKey is not printed
        // then.
        o += r.checkRoot ? ", installed check " + Hex(r.checkRoot, 8) + " \"" + r.checkKey + "\"" : ", no installed check";
        o += r.requiredFile.empty() ? "" : ", required file \"" + r.requiredFile + "\"";
        o += r.downloadLocation.empty() ? "\n" : ", downloads from \"" + r.downloadLocation + "\"\n";
    }
    if (!r.layouts.empty() || r.barControls) {
        o += "Look: " + std::to_string(r.barControls) + " button bar controls\n";
        for (const auto& l : r.layouts) {
            // ScreenName gives null for a type it has no name for, and the number is printed in
            // its place.
            o += "  " + (ScreenName(l.type) ? std::string(ScreenName(l.type)) : "type " + std::to_string(l.type)) + ": " +
                 std::to_string(l.controls) + " controls";
            if (l.sideWidth) o += ", side panel " + std::to_string(l.sideWidth) + " wide with image " + std::to_string(l.sideImage);
            if (l.headerHeight)
                o += ", header " + std::to_string(l.headerHeight) + " high with " + std::to_string(l.headerControls) +
                     " controls and image " + std::to_string(l.headerImage);
            o += "\n";
        }
    }
    if (!r.images.empty()) {
        o += "Images:";
        for (size_t i = 0; i < r.images.size(); i++) o += (i ? ", " : " ") + std::to_string(i + 1) + " " + r.images[i];
        o += "\n";
    }
    if (!r.screenSizes.empty()) {
        o += "Background variants:";
        for (const auto& s : r.screenSizes) o += " " + std::to_string(s.first) + "x" + std::to_string(s.second);
        o += "\n";
    }
    if (r.hasUninstaller) o += "Uninstaller program: " + std::to_string(r.uninstallerSize) + " bytes\n";
    for (const auto& n : r.notes) o += n + "\n";
    for (size_t i = 0; i < r.sets.size(); i++) {
        const InspectedSet& s = r.sets[i];
        o += "\nLanguage set " + std::to_string(i) + ": \"" + s.displayName + "\", languages " +
             (s.languageList.empty() ? "(any)" : s.languageList) +
             (s.codePage ? ", texts in code page " + std::to_string(s.codePage) : "") + "\n";
        o += "  product \"" + s.product + "\", folder \"" + s.defaultDir + "\"\n  screens:";
        for (uint8_t t : s.screens) o += " " + (ScreenName(t) ? std::string(ScreenName(t)) : std::to_string(t));
        o += "\n  messages:";
        for (unsigned g = 0; g < MESSAGE_GROUP_COUNT; g++)
            if (s.messageCounts[g]) o += " " + std::string(GroupName(g)) + " " + std::to_string(s.messageCounts[g]);
        for (const auto& e : s.entries) o += "\n  " + e;
        o += "\n  files: " + std::to_string(s.files.size()) + "\n";
        if (s.files.empty()) continue;
        o += "    " + Pad("size", 11) + Pad("stored", 11) + Pad("method", 7) + Pad("checksum", 11) + Pad("flags", 11) +
             "path\n";
        for (const auto& f : s.files) {
            o += "    " + Pad(std::to_string(f.fileSize), 11) + Pad(std::to_string(f.storedSize), 11) +
                 Pad(f.flags & EF_FOLDER ? "folder" : MethodName(f.method), 7) + Pad(Hex(f.checksum, 8), 11) +
                 Pad(Hex(f.flags, 8), 11) + f.path + "\n";
            uint32_t flags = f.flags, flags2 = f.flags2;
            std::vector<std::string> links = DescribeShortcuts(flags, flags2, f.iconIndex, f.shortcutStrings);
            std::string words = DescribeEntry(f.kind, flags, flags2, f.targetFolder);
            // For this target the folder is a text of the entry itself, so the text is added to
            // the words from DescribeEntry.
            if (f.targetFolder == TARGET_STRING9) words += " \"" + f.targetPath + "\"";
            // Each 32-bit half holds two 16-bit numbers, the high one first: versionMS 0x00020005
            // and versionLS 0x0001000A print as 2.5.1.10.
            if (f.hasVersion)
                words += " version=" + std::to_string(f.versionMS >> 16) + "." + std::to_string(f.versionMS & 0xFFFF) + "." +
                         std::to_string(f.versionLS >> 16) + "." + std::to_string(f.versionLS & 0xFFFF) + " language=" +
                         Hex(f.languageId, 4);
            // The pieces joined into words bring their own leading space, which would shift the
            // line against its indent.
            if (!words.empty() && words[0] == ' ') words.erase(0, 1);
            if (!words.empty()) o += "      " + words + "\n";
            for (const auto& l : links) o += "      " + l + "\n";
            if (f.flags & EF_DOWNLOAD) {
                // The lookup may find nothing. The digest loop below tests the iterator again in
                // its condition, so end() is not dereferenced.
                auto hash = r.downloadHashes.find(f.dataOffset);
                o += "      data file " + DownloadFileName(f.dataOffset) + ", SHA-256 ";
                if (hash == r.downloadHashes.end()) o += "(none)";
                // As sha256sum prints it, to compare with the published file's.
                for (size_t i = 0; hash != r.downloadHashes.end() && i < hash->second.size(); i++) {
                    char pair[3];
                    snprintf(pair, sizeof pair, "%02x", hash->second[i]);
                    o += pair;
                }
                o += "\n";
            }
        }
        if (s.hasUninstallKeys) {
            o += "  uninstall options:";
            for (uint32_t v : s.uninstallOptions) o += " " + std::to_string(v);
            o += "\n  uninstall keys:";
            for (const auto& k : s.uninstallKeys) o += " " + k;
            o += s.uninstallKeys.empty() ? " (none)\n" : "\n";
            if (!s.uninstallTexts.empty())
                o += "  uninstaller texts: " + std::to_string(s.uninstallTexts.size()) + ", caption \"" +
                     s.uninstallTexts[0] + "\"\n";
        }
    }
    if (r.hasFileData)
        o += "\nFile data: " + std::to_string(r.fileDataLength) + " bytes at offset " + std::to_string(r.fileDataOffset) + "\n";
    // A single volume is the setup file alone, which the file data line has already described.
    if (r.volumes.size() > 1) o += FormatVolumes(r);
    // These are the problems that InspectSetupFile recorded. What VerifyFiles finds is in its own
    // list and does not appear here.
    for (const auto& p : r.problems) o += "problem: " + p + "\n";
    return o;
}

}  // namespace setupkit
