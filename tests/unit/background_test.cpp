#include <gtest/gtest.h>
#include "format/bytes.h"
#include "package/loader.h"
#include <vector>

namespace {

int Choose(std::vector<std::pair<int, int>> sizes, int w, int h) {
    std::vector<uint8_t> raw(sizes.size() * 8);
    for (size_t i = 0; i < sizes.size(); i++) {
        PutU32(&raw[8 * i], (uint32_t)sizes[i].first);
        PutU32(&raw[8 * i + 4], (uint32_t)sizes[i].second);
    }
    return ChooseBackgroundVariant(raw.data(), (int)sizes.size(), w, h);
}

TEST(BackgroundVariant, PrefersCoveringThenClosest) {
    const std::vector<std::pair<int, int>> three = {{640, 480}, {800, 600}, {1024, 768}};
    struct Case { int w, h, want; };
    const Case cases[] = {
        {1024, 768, 2},   // exact match
        {1280, 1024, 2},  // largest that does not cover
        {800, 700, 1},    // covers the width; the bigger one is not smaller in both directions
        {600, 400, 0},    // every variant covers; the first smallest stays
        {640, 480, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(Choose(three, c.w, c.h), c.want);
    }
    EXPECT_EQ(Choose({{1280, 1024}, {1600, 1200}}, 1024, 768), 0);  // smaller covering one wins
    EXPECT_EQ(Choose({{1600, 1200}, {1280, 1024}}, 1024, 768), 1);
    EXPECT_EQ(Choose({{800, 600}, {800, 600}}, 1024, 768), 0);      // ties keep the earliest
    EXPECT_EQ(Choose({}, 1024, 768), -1);
}

}  // namespace
