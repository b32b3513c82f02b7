// The uninstaller's reading of the uninstall log: a log as installations
// write it is accepted with all its records, and a damaged one (cut, a
// wrong length, garbage, a path with a NUL) is refused as a whole, so that
// nothing of it is undone. Where the log starts behind the program.
#include <gtest/gtest.h>

#include "builder/package.h"
#include "format/program_image.h"
#include "format/uninstall_log.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Builds uninstall logs in memory and hands them to the checker and the readers. The helpers stack
// up: length-prefixed texts form records, a count goes in front of them, an 8-byte header turns
// that into a block, and joined blocks closed by an end block make a log. The damage tests cut or
// patch copies of such a log, or build a bad one from the same pieces. The last test works on
// program images instead and checks where a log behind one would start.
void Text(Bytes& out, const std::string& s) {
    uint8_t n[2];
    PutU16(n, (uint16_t)s.size());
    out.insert(out.end(), n, n + 2);
    out.insert(out.end(), s.begin(), s.end());
}

// The size word counts the body alone, so the next header lies 8 + size bytes on. With an empty
// body the block is just its 8-byte header.
void Block(Bytes& out, uint16_t id, const Bytes& body, uint16_t flags = 0) {
    uint8_t h[8];
    PutU16(h, id);
    PutU16(h + 2, flags);
    PutU32(h + 4, (uint32_t)body.size());
    out.insert(out.end(), h, h + 8);
    out.insert(out.end(), body.begin(), body.end());
}

// The count is taken as given and not checked against the records, so the caller must keep the two
// in step.
Bytes Counted(uint32_t count, const Bytes& records) {
    Bytes b(4);
    PutU32(b.data(), count);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

void End(Bytes& out) { Block(out, ULOG_END, {}, ULOG_END_FLAGS); }

// One installation's blocks as the runtime writes them: files, shortcuts,
// then the uninstall-keys body the builder made for the set.
Bytes Installation(const std::string& product) {
    Bytes files, shortcuts, log;
    Text(files, ".");
    Text(files, "uninst.exe");
    files.push_back(0);
    Text(files, ".\\Data");
    Text(files, "");
    files.push_back(0);
    Text(files, "C:\\Windows\\system32");
    Text(files, "shared.dll");
    // The flags byte closes the record. These two flags together read back as 5 in the walk below.
    files.push_back(ULF_SHARED | ULF_SELF_REGISTERED);
    shortcuts.push_back(1);
    Text(shortcuts, "C:\\Start Menu\\Programs\\Vendor\\" + product);
    Text(shortcuts, "");
    Text(shortcuts, product + ".lnk");
    Block(log, ULOG_FILES, Counted(3, files));
    Block(log, ULOG_SHORTCUTS, Counted(1, shortcuts));
    PackageSpec p = DefaultPackage(product);
    p.languages[0].flags |= LBF_UNINSTALL_ENTRY;
    p.uninstaller = UninstallerSpec{};
    p.uninstaller->program = ToBytes("MZ");
    // Index 0 needs the package to hold at least one such block. Its body is already a run of
    // complete log blocks, so it is appended as it stands, without another header.
    Bytes keys = Bodies(Walk(BuildPackage(p)), BLOCK_UNINSTALL_KEYS)[0];
    log.insert(log.end(), keys.begin(), keys.end());
    return log;
}

// Only one end block is written, behind the last product. A caller that wants one in between has
// to join logs itself.
Bytes Log(const std::vector<std::string>& products) {
    Bytes log;
    for (const auto& p : products) {
        Bytes one = Installation(p);
        log.insert(log.end(), one.begin(), one.end());
    }
    End(log);
    return log;
}

bool Accepted(const Bytes& log) { return CheckUninstallLog(ByteView{log.data(), (uint32_t)log.size()}); }

// Ids of the blocks and the names of the file records, read back.
std::vector<std::string> Walked(const Bytes& bytes) {
    ByteView log{bytes.data(), (uint32_t)bytes.size()};
    std::vector<std::string> out;
    // ReadLogBlock moves the offset on to the next block, so the loop has no step of its own.
    for (uint32_t at = 0; at < log.size;) {
        uint16_t id;
        ByteView body;
        EXPECT_TRUE(ReadLogBlock(log, &at, &id, &body));
        out.push_back(std::to_string(id));
        if (id != ULOG_FILES) continue;
        // The offset starts behind the count word, and ReadLogFileRecord advances it by one record
        // of varying length at a time.
        for (uint32_t i = 0, p = LOG_FIRST_RECORD; i < LogRecordCount(body); i++) {
            LogFileRecord r;
            EXPECT_TRUE(ReadLogFileRecord(body, &p, &r));
            // Texts in the log carry a length and no closing NUL, so the strings must be built
            // from both pointer and length.
            out.push_back(std::string(r.folder.chars, r.folder.length) + "|" + std::string(r.name.chars, r.name.length) +
                          "|" + std::to_string(r.flags));
        }
    }
    return out;
}

}  // namespace

TEST(UninstallLog, AcceptsTheLogsInstallationsWrite) {
    EXPECT_TRUE(Accepted(Log({"Hello"})));
    // A kept uninstaller gathers several installations before one end block;
    // an end block between them closes the first.
    Bytes two = Log({"Hello", "Hallo"});
    EXPECT_TRUE(Accepted(two));
    Bytes closedBetween = Installation("Hello");
    End(closedBetween);
    Bytes second = Log({"Hallo"});
    closedBetween.insert(closedBetween.end(), second.begin(), second.end());
    EXPECT_TRUE(Accepted(closedBetween));

    std::vector<std::string> walked = Walked(two);
    const std::vector<std::string> files = {".|uninst.exe|0", ".\\Data||0", "C:\\Windows\\system32|shared.dll|5"};
    // One block id and three file records make four entries. The assertion stops the test before
    // begin() + 4 could run past a shorter list.
    ASSERT_GE(walked.size(), 4u);
    // Entry 0 is the id of the first block, so the file records are entries 1 to 3.
    EXPECT_EQ(std::vector<std::string>(walked.begin() + 1, walked.begin() + 4), files);
    EXPECT_EQ(walked.back(), std::to_string(ULOG_END));
}

TEST(UninstallLog, RefusesEveryCutAndEveryWrongLength) {
    const Bytes log = Log({"Hello"});
    // The loop stops one byte short of the whole log. Some cuts fall exactly between blocks, for
    // example 8 bytes before the end, and those leave whole blocks but no end block.
    for (size_t n = 0; n < log.size(); n++)
        EXPECT_FALSE(Accepted(Bytes(log.begin(), log.begin() + n))) << "cut to " << n << " bytes";
    // Each block's size one more or one less than its records take.
    for (uint32_t at = 0; at < log.size();) {
        // The size comes from the undamaged log, so the walk stays on block boundaries whatever is
        // done to the copies.
        uint32_t size = GetU32(&log[at + 4]);
        for (int delta : {-1, 1}) {
            // The end block has size 0, and one less would wrap to 0xFFFFFFFF. It is still tried
            // with size 1, for which no byte follows.
            if (size == 0 && delta < 0) continue;
            Bytes damaged = log;
            PutU32(&damaged[at + 4], size + delta);
            EXPECT_FALSE(Accepted(damaged)) << "block at " << at << " size " << delta;
        }
        at += 8 + size;
    }
}

TEST(UninstallLog, RefusesGarbageAndWhatNoInstallationWrites) {
    Bytes log = Log({"Hello"});
    // Overwrites bytes in a copy and keeps its length. The first block is the file list: id at 0,
    // flags at 2, size at 4, record count at 8. The end block is the last 8 bytes, so its flags
    // start 6 bytes before the end.
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes d = log;
        std::copy(bytes.begin(), bytes.end(), d.begin() + at);
        return d;
    };
    Bytes garbage(300);
    // A fixed formula rather than random bytes, so that a failure repeats. It starts 11, 48, 85.
    for (size_t i = 0; i < garbage.size(); i++) garbage[i] = (uint8_t)(i * 37 + 11);
    Bytes endOnly, optionsShort, trailing = log, nul;
    End(endOnly);
    Block(optionsShort, ULOG_FILES, Counted(0, {}));
    Block(optionsShort, ULOG_UNINSTALL_OPTIONS, Bytes(8));
    End(optionsShort);
    trailing.push_back(0);
    Bytes files;
    Text(files, ".");
    // The length 7 is passed explicitly because a string built from the literal alone would stop
    // at the NUL and hold just "a".
    Text(files, std::string("a\0b.txt", 7));
    files.push_back(0);
    Block(nul, ULOG_FILES, Counted(1, files));
    End(nul);
    struct Case {
        const char* what;
        Bytes log;
    };
    // The file list truly has 3 records, so the counts 4 and 2 each miss by one, once over and
    // once under.
    const Case cases[] = {
        {"garbage", garbage},
        {"empty", {}},
        {"no installation, only the end block", endOnly},
        {"an unknown block", with(0, {0x34, 0x12})},
        {"a block with flags", with(2, {1})},
        {"more records than the block holds", with(8, {4})},
        {"fewer records than fill the block", with(8, {2})},
        {"options of 8 bytes", optionsShort},
        {"bytes after the end block", trailing},
        {"a file name with a NUL", nul},
        {"an end block with other flags", with(log.size() - 6, {0})},
    };
    for (const Case& c : cases) EXPECT_FALSE(Accepted(c.log)) << c.what;
}

TEST(UninstallLog, StartsBehindTheProgramImageAndItsCertificate) {
    Bytes pe = PeWithVersion();
    const uint32_t size = (uint32_t)pe.size();
    EXPECT_EQ(ProgramImageEnd(pe.data(), size), size);

    // A signed program ends with its certificate table.
    Bytes signedPe = pe;
    // Offset of the optional header in this image: PE header at 0x40, then 4 bytes of signature
    // and 20 of file header.
    const uint32_t opt = 0x58;
    // The data directories start 96 bytes into a 32-bit optional header and take 8 bytes each.
    // Entry 4 is the certificate table, and its first word is a file offset, not a memory address
    // as in the other entries.
    PutU32(&signedPe[opt + 96 + 8 * 4], size);
    PutU32(&signedPe[opt + 100 + 8 * 4], 24);
    signedPe.resize(size + 24);
    EXPECT_EQ(ProgramImageEnd(signedPe.data(), size + 24), size + 24);

    Bytes notPe = pe;
    notPe[0] = 'X';
    EXPECT_EQ(ProgramImageEnd(notPe.data(), size), 0u);
    // 0x60 bytes end 8 bytes into the optional header at 0x58.
    EXPECT_EQ(ProgramImageEnd(pe.data(), 0x60), 0u) << "headers cut short";
    Bytes farHeader = pe;
    // The word at 0x3C locates the PE header. Adding the 24 bytes of signature and file header to
    // this value gives 8 in 32 bits, which would look as if it lay inside the file.
    PutU32(&farHeader[0x3C], 0xFFFFFFF0u);
    EXPECT_EQ(ProgramImageEnd(farHeader.data(), size), 0u);

    Bytes start;
    End(start);
    EXPECT_TRUE(StartsLogBlock(ByteView{start.data(), 8}));
    EXPECT_FALSE(StartsLogBlock(ByteView{pe.data(), 8}));
    // One byte less than a block header.
    EXPECT_FALSE(StartsLogBlock(ByteView{start.data(), 7}));
}
