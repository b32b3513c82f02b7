// The registry, INI and file-edit entries of a package: the scrambled
// blocks the builder writes, and inspect's lines for them.
#include <gtest/gtest.h>

#include "builder/setup_report.h"
#include "format/entries.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// The records of a stored block, read back through the runtime's view.
std::vector<EntryView> Records(uint16_t id, Bytes& body) {
    DescrambleEntryBlock(id, body.data(), (uint32_t)body.size());
    std::vector<EntryView> out;
    EXPECT_TRUE(ForEachEntry(id, ByteView{body.data(), (uint32_t)body.size()},
                             [&](const EntryView& e) { out.push_back(e); }));
    return out;
}

}  // namespace

TEST(EntryBlocks, AreStoredScrambledPerSetAndReadBackAsWritten) {
    PackageSpec spec = DefaultPackage("Hello");
    spec.languages.push_back(DefaultLanguage("Hello"));
    LanguageSpec& l = spec.languages[1];
    l.iniEntries = {{"#Windows#\\hello.ini", "Hello", "Folder", "#InstallDir#", INIF_KEEP_EXISTING}};
    l.registryEntries = {{ROOT_MACHINE_OR_USER, "Software\\Hello", "Folder", "#InstallDir#", REGF_KEEP_EXISTING},
                         {ROOT_CURRENT_USER, "Software\\Hello\\Old", "", "", REGF_DELETE}};
    std::string pattern("a\0b", 3);  // a pattern is bytes, NUL included
    l.fileEdits = {{"readme.txt", "text", EDIT_NO_OFFSET, pattern, 0}, {"log.txt", "more", 7, "", EDITF_APPEND}};
    WalkedPackage w = Walk(BuildPackage(spec));

    std::vector<uint16_t> order;
    for (const auto& b : w.blocks) order.push_back(b.id);
    auto at = [&](uint16_t id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    auto secondLanguage = std::find(std::find(order.begin(), order.end(), BLOCK_LANGUAGE) + 1, order.end(), BLOCK_LANGUAGE);
    ASSERT_NE(secondLanguage, order.end());
    for (uint16_t id : {BLOCK_INI_ENTRIES, BLOCK_REGISTRY_ENTRIES, BLOCK_FILE_EDITS}) {
        EXPECT_EQ(Bodies(w, id).size(), 1u) << "the first set has no entries, so no block";
        EXPECT_GT(at(id), secondLanguage - order.begin()) << id;
    }

    Bytes reg = Bodies(w, BLOCK_REGISTRY_ENTRIES)[0];
    std::string stored(reg.begin(), reg.end());
    EXPECT_EQ(stored.find("Software"), std::string::npos) << "the block is not stored plainly";
    std::vector<EntryView> r = Records(BLOCK_REGISTRY_ENTRIES, reg);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].root, (uint32_t)ROOT_MACHINE_OR_USER);
    EXPECT_EQ(r[0].flags, REGF_KEEP_EXISTING);
    EXPECT_STREQ(r[0].key, "Software\\Hello");
    EXPECT_STREQ(r[0].name, "Folder");
    EXPECT_STREQ(r[0].value, "#InstallDir#");
    EXPECT_EQ(r[1].flags, REGF_DELETE);
    EXPECT_STREQ(r[1].name, "");

    Bytes ini = Bodies(w, BLOCK_INI_ENTRIES)[0];
    std::vector<EntryView> i = Records(BLOCK_INI_ENTRIES, ini);
    ASSERT_EQ(i.size(), 1u);
    EXPECT_STREQ(i[0].file, "#Windows#\\hello.ini");
    EXPECT_STREQ(i[0].section, "Hello");
    EXPECT_STREQ(i[0].key, "Folder");
    EXPECT_STREQ(i[0].value, "#InstallDir#");
    EXPECT_EQ(i[0].flags, INIF_KEEP_EXISTING);

    Bytes edits = Bodies(w, BLOCK_FILE_EDITS)[0];
    std::vector<EntryView> e = Records(BLOCK_FILE_EDITS, edits);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].offset, EDIT_NO_OFFSET);
    EXPECT_EQ(std::string((const char*)e[0].pattern, e[0].patternLength), pattern);
    EXPECT_STREQ(e[0].value, "text");
    EXPECT_EQ(e[1].offset, 7u);
    EXPECT_EQ(e[1].patternLength, 0u);
    EXPECT_EQ(e[1].flags, EDITF_APPEND);
    EXPECT_STREQ(e[1].file, "log.txt");
}

TEST(EntryBlocks, EntriesTheRecordsCannotHoldAreRefused) {
    auto build = [](auto change) {
        PackageSpec spec = DefaultPackage("Hello");
        change(spec.languages[0]);
        BuildPackage(spec);
    };
    EXPECT_THROW(build([](LanguageSpec& l) { l.registryEntries = {{5, "Software\\A", "", "x", 0}}; }), BuildError);
    EXPECT_THROW(build([](LanguageSpec& l) { l.registryEntries = {{1, std::string("A\0B", 3), "", "x", 0}}; }),
                 BuildError);
    EXPECT_THROW(build([](LanguageSpec& l) { l.iniEntries = {{"a.ini", "S", "K", std::string("v\0", 2), 0}}; }),
                 BuildError);
    EXPECT_THROW(build([](LanguageSpec& l) { l.fileEdits.resize(65536, {"a.txt", "x", 0, "", 0}); }), BuildError);
    EXPECT_NO_THROW(build([](LanguageSpec& l) { l.fileEdits.resize(65535, {"a.txt", "x", 0, "", 0}); }));
}

TEST(Inspect, ListsTheEntriesOfEachSet) {
    PackageSpec spec = DefaultPackage("Hello");
    LanguageSpec& l = spec.languages[0];
    l.iniEntries = {{"#Windows#\\hello.ini", "Hello", "Folder", "#InstallDir#", INIF_KEEP_EXISTING}};
    l.registryEntries = {{ROOT_MACHINE_OR_USER, "Software\\Hello", "", "42", REGF_NUMBER},
                         {ROOT_CURRENT_USER, "Software\\Hello", "Old", "", REGF_DELETE},
                         {ROOT_CURRENT_USER, "Software\\Hello\\Cache", "", "", REGF_DELETE}};
    l.fileEdits = {{"readme.txt", "line\r\n", EDIT_NO_OFFSET, "Folder=", 0},
                   {"log.txt", "more", EDIT_NO_OFFSET, "", EDITF_APPEND | EDITF_NEW_LINE},
                   {"data.bin", "x", 12, "", 0}};
    Bytes file = FakeStub(1100);
    Bytes package = BuildPackage(spec);
    file.insert(file.end(), package.begin(), package.end());
    Inspection r = InspectSetupFile(file);
    EXPECT_TRUE(r.problems.empty()) << FormatInspection(r);
    std::string text = FormatInspection(r);
    for (const char* line : {
             "  ini \"#Windows#\\\\hello.ini\" [Hello] Folder = \"#InstallDir#\" keep_existing\n",
             "  registry HKLM_OR_HKCU\\Software\\Hello (default) = dword \"42\"\n",
             "  registry HKCU\\Software\\Hello delete \"Old\"\n",
             "  registry HKCU\\Software\\Hello\\Cache delete_key\n",
             "  file_edit \"readme.txt\" after \"Folder=\": \"line\\r\\n\"\n",
             "  file_edit \"log.txt\" append new_line: \"more\"\n",
             "  file_edit \"data.bin\" at 12: \"x\"\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;

    // A damaged block is named, not shown.
    Bytes body = {1, 0, 1, 0};  // one record that is cut off
    ScrambleEntryBlock(BLOCK_REGISTRY_ENTRIES, body.data(), (uint32_t)body.size());
    spec.languages[0].rawBlocks.push_back({BLOCK_REGISTRY_ENTRIES, body});
    file = FakeStub(1100);
    package = BuildPackage(spec);
    file.insert(file.end(), package.begin(), package.end());
    r = InspectSetupFile(file);
    text = FormatInspection(r);
    EXPECT_NE(text.find("problem: REGISTRY_ENTRIES of set 0: a count or a text runs past the block"), std::string::npos)
        << text;
}
