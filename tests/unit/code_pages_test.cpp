// The Windows build of the builder converts the double-byte pages with
// Windows' own tables: the same characters as the native build's iconv.
#include <gtest/gtest.h>

#include "builder/code_pages.h"
#include "builder/package.h"
#include "tests/host/code_page_cases.h"

using namespace setupkit;

TEST(CodePages, TheWindowsBuildConvertsLikeTheNativeOne) {
    for (const auto& c : kCodePageCases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.utf8);
        if (!c.bytes.empty()) {
            EXPECT_EQ(ToCodePage(c.utf8, c.codePage, "t"), c.bytes);
            continue;
        }
        try {
            ToCodePage(c.utf8, c.codePage, "welcome.title");
            ADD_FAILURE() << "converted a character the page lacks";
        } catch (const BuildError& e) {
            EXPECT_EQ(std::string(e.what()).find("welcome.title: character U+"), 0u) << e.what();
        }
    }
}
