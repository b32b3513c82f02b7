// Where a program's image ends: the uninstaller's log starts behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "format/bytes.h"
#include "format/program_image.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// n cuts the buffer down to its first n bytes. The default SIZE_MAX means the whole of it, and
// std::min keeps the length within the buffer.
uint32_t End(const Bytes& b, size_t n = SIZE_MAX) { return ProgramImageEnd(b.data(), (uint32_t)std::min(n, b.size())); }

TEST(ProgramImageEnd, SectionsAndSignatureMakeTheImage) {
    const Bytes pe = PeWithVersion();
    // The COFF header is at 0x44 and takes 20 bytes; the 32-bit optional header takes 0xE0, so the
    // section table starts at 0x138. Data directory 4, the signature's, is at 0xD8.
    const uint32_t section = 0x44 + 20 + 0xE0, security = 0x44 + 20 + 96 + 8 * 4;
    EXPECT_EQ(End(pe), pe.size());
    EXPECT_EQ(End(pe, section + 40), pe.size());  // the headers alone tell
    struct Row {
        const char* name;
        std::function<void(Bytes&)> change;
        uint32_t end;  // 0: not a program the headers describe
    } rows[] = {
        {"signature behind the sections", [&](Bytes& b) { PutU32(&b[security], (uint32_t)pe.size()); PutU32(&b[security + 4], 0x500); },
         (uint32_t)pe.size() + 0x500},
        {"an empty signature entry", [&](Bytes& b) { PutU32(&b[security], 0x9000); }, (uint32_t)pe.size()},
        {"a section without data", [&](Bytes& b) { PutU32(&b[section + 16], 0); }, 0},
        {"no MZ", [](Bytes& b) { b[0] = 'N'; }, 0},
        {"no PE signature", [](Bytes& b) { b[0x41] = 'X'; }, 0},
        {"PE header past the headers", [](Bytes& b) { PutU32(&b[0x3C], 0x7FFFFFF0); }, 0},
        {"more sections than the headers hold", [](Bytes& b) { PutU16(&b[0x46], 60000); }, 0},
        {"section data past 4 GiB", [&](Bytes& b) { PutU32(&b[section + 20], 0xFFFFFF00u); }, 0},
        {"signature past 4 GiB", [&](Bytes& b) { PutU32(&b[security], 0xFFFFFFF0u); PutU32(&b[security + 4], 0x20); }, 0},
    };
    // Each row spoils its own copy of pe, so no change carries over into the next row.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bytes b = pe;
        r.change(b);
        EXPECT_EQ(End(b), r.end);
    }
    // One section header takes 40 bytes; with 39 of them the table is incomplete.
    EXPECT_EQ(End(pe, section + 39), 0u);  // the section table cut off
    // The field at 0x3C is still there, but the PE header it names begins right at the cut.
    EXPECT_EQ(End(pe, 0x40), 0u);
    EXPECT_EQ(End(Bytes{'M', 'Z'}), 0u);
}

}  // namespace
