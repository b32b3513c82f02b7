// The one SHA-256 of format/, which the builder records and the runtime
// checks downloaded data files with: the published test vectors, and the
// same digest however the input is cut into pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/sha256.h"

using namespace setupkit;

namespace {

std::string HexOf(const std::array<uint8_t, 32>& d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) s += {digits[b >> 4], digits[b & 15]};
    return s;
}

}  // namespace

TEST(Sha256, PublishedVectors) {
    struct Case { std::string message, digest; };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits behind the padding of the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(HexOf(Sha256Of(c.message.data(), c.message.size())), c.digest);
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7);
    const std::string whole = "89f4ff56a25dd1db06a4ce6033603775d705fb96f30f8693733fef602a1ca532";
    for (size_t piece : {1, 3, 55, 63, 64, 65, 128, 999}) {
        SCOPED_TRACE(piece);
        Sha256 s;
        for (size_t at = 0; at < data.size(); at += piece) s.Add(&data[at], std::min(piece, data.size() - at));
        EXPECT_EQ(HexOf(s.Finish()), whole);
    }
}
