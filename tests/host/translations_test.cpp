// The built-in message sets and the code pages they are stored in: the
// conversion, each set's completeness, choosing a set in the manifest and
// replacing its texts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "builder/code_pages.h"
#include "builder/manifest.h"
#include "builder/messages.h"
#include "builder/setup_report.h"
#include "builder/translations.h"
#include "tests/host/code_page_cases.h"
#include "tests/host/support.h"

using namespace setupkit;

namespace {

// Returns the message of a BuildError, or "" when nothing was thrown. Any other exception passes
// through and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const BuildError& e) {
        return e.what();
    }
    return "";
}

// dir stands for the manifest's folder, so a source such as "files" is found below it.
PackageSpec Parse(const TempDir& dir, const std::string& toml) { return ParseManifest(toml, "setup.toml", dir.path); }

std::vector<const Translation*> All() {
    size_t n;
    const Translation* const* all = Translations(&n);
    return std::vector<const Translation*>(all, all + n);
}

// The runtime's placeholders of a text, in order: "%s", "%d", "%%".
std::string Placeholders(const std::string& text) {
    std::string out;
    // The i++ steps over the character behind the percent sign: "%%d" gives "%%" and not a "%d" as
    // well. A percent sign at the very end has nothing behind it and is left out.
    for (size_t i = 0; i + 1 < text.size(); i++)
        if (text[i] == '%') out += text.substr(i++, 2);
    return out;
}

// Lower case of the few scripts the accelerators are in (Latin, Cyrillic).
long Folded(long cp) {
    // 0xD7 lies among the Latin capitals but is the multiplication sign, which has no lower case.
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x410 && cp <= 0x42F)) return cp + 0x20;
    // The Cyrillic letters before U+0410 are 0x50 away from their small forms: U+0401 becomes
    // U+0451.
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    // Capital and small letters alternate here: U+015A becomes U+015B.
    if (cp >= 0x100 && cp < 0x180 && !(cp & 1)) return cp + 1;
    return cp;
}

// The accelerator of a text: the character behind its one "&", folded;
// 0 without one, -1 for more than one.
long Accelerator(const std::string& text) {
    size_t at = text.find('&');
    if (at == std::string::npos) return 0;
    // A doubled "&&" counts as two and so gives -1, as does an "&" with nothing behind it.
    if (text.find('&', at + 1) != std::string::npos || at + 1 >= text.size()) return -1;
    unsigned char c = text[at + 1];
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The texts are UTF-8. The first byte says how many more belong to the character and the mask
    // removes that mark: D0 9E gives 0x10, then 0x10 << 6 | 0x1E = U+041E, which folds to U+043E.
    long cp = extra ? c & (0x3F >> extra) : c;
    for (int k = 1; k <= extra; k++) cp = (cp << 6) | (text[at + 1 + k] & 0x3F);
    return Folded(cp);
}

}  // namespace

TEST(CodePages, EachPageHasItsCharactersAndNoOthers) {
    for (const auto& c : kCodePageCases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.utf8);
        // A case without bytes is a character the page doesn't have: the conversion has to fail
        // and name it.
        if (!c.bytes.empty()) {
            EXPECT_EQ(ToCodePage(c.utf8, c.codePage, "t"), c.bytes);
            continue;
        }
        std::string e = ErrorOf([&] { ToCodePage(c.utf8, c.codePage, "welcome.title"); });
        // Position 0: the message starts with the name of the text that was passed in, so the
        // reader can find it in the manifest.
        EXPECT_EQ(e.find("welcome.title: character U+"), 0u) << e;
        EXPECT_NE(e.find("Windows-" + std::to_string(c.codePage) + " code page"), std::string::npos) << e;
    }
    // Every byte of a single-byte page is one character, and back.
    EXPECT_EQ(ToCodePage("\xD0\x81\xD1\x91", 1251, "t"), "\xA8\xB8");
    // A sequence cut short, an overlong form of "/", a surrogate half and a byte that UTF-8 never
    // uses.
    for (const char* broken : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "a\xFF"})
        EXPECT_NE(ErrorOf([&] { ToCodePage(broken, 1250, "t"); }).find("not valid UTF-8"), std::string::npos) << broken;
    // The length is given because a string made from the literal alone would stop at the NUL.
    EXPECT_NE(ErrorOf([&] { ToCodePage(std::string("a\0b", 3), 936, "t"); }).find("NUL"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { ToCodePage("a", 1253, "t"); }).find("code page 1253"), std::string::npos);
    EXPECT_EQ(ToAnsi("Caf\xC3\xA9", "t"), "Caf\xE9");  // the Western page of the files' names
}

TEST(Translations, EverySetHasEveryTextWithItsPlaceholders) {
    size_t count;
    const MessageInfo* english = MessageTable(&count);
    // English isn't among the twelve; it has its own table, which the sets are measured against.
    ASSERT_EQ(All().size(), 12u);
    for (const Translation* t : All()) {
        SCOPED_TRACE(t->code);
        // Collects the keys seen so far: insert reports false for a second text with the same
        // group and index, which a lookup would hide.
        std::set<std::pair<unsigned, unsigned>> keys;
        for (size_t i = 0; i < t->count; i++) {
            EXPECT_TRUE(keys.insert({t->texts[i].group, t->texts[i].index}).second)
                << "twice: " << t->texts[i].group << "." << t->texts[i].index;
            // The other direction of the check: a translation of a text that is empty or missing
            // in English is a mistake too.
            const MessageInfo* m = FindMessage(t->texts[i].group, t->texts[i].index);
            EXPECT_TRUE(m && *m->text) << "no such English text: " << t->texts[i].group << "." << t->texts[i].index;
        }
        for (size_t i = 0; i < count; i++) {
            const MessageInfo& m = english[i];
            const char* text = TranslatedMessage(*t, m.group, m.index);
            // A text that is empty in English needs no translation.
            if (!*m.text) continue;
            // Has to stop here when the text is missing, as the checks below make strings from the
            // pointer.
            ASSERT_TRUE(text) << "missing: " << GroupName(m.group) << "." << m.name;
            // The order counts as well: "%d %s" in place of "%s %d" fails.
            EXPECT_EQ(Placeholders(text), Placeholders(m.text)) << GroupName(m.group) << "." << m.name << ": " << text;
            EXPECT_EQ(CheckMessageFormat(m.group, m.index, text), "") << text;
            EXPECT_EQ(std::string(text).find("<b>") != std::string::npos, std::string(m.text).find("<b>") != std::string::npos);
            // Compares just whether there is an accelerator; the letter is free to differ from the
            // English one. That the letters don't clash is checked in the next test.
            EXPECT_EQ(Accelerator(text) != 0, Accelerator(m.text) != 0) << GroupName(m.group) << "." << m.name << ": " << text;
        }
        // Every text in the set's own code page, the product's name in it.
        MessageGroups groups = DefaultMessages("Hello", t);
        // Group 7, index 0 is the window caption.
        EXPECT_NE(groups[7][0].find("Hello"), std::string::npos) << "the caption names the product";
        ASSERT_TRUE(KnownCodePage(t->codePage));
        EXPECT_NE(FindTranslation(std::string(t->code)), nullptr);
        // A set's first language id has to lead back to that same set, so no two sets can share a
        // first id.
        EXPECT_EQ(FindTranslation(t->languages[0]), t);
    }
}

TEST(Translations, AcceleratorsDifferOnEachScreen) {
    // The buttons and boxes that are shown together.
    const std::vector<std::vector<std::pair<unsigned, unsigned>>> screens = {
        {{8, 0}, {8, 1}, {2, 4}, {2, 5}},  // the licence with Back and Next
        {{8, 0}, {8, 3}},                  // the confirmation
        {{6, 6}, {6, 7}, {8, 7}},          // the finish screen
        {{8, 6}, {8, 8}},                  // the restart question
    };
    std::vector<const Translation*> sets = All();
    // A null pointer stands for English in the loop, where the text then comes from FindMessage.
    sets.push_back(nullptr);  // English
    for (const Translation* t : sets) {
        SCOPED_TRACE(t ? t->code : "en");
        for (const auto& screen : screens) {
            std::map<long, std::string> seen;
            for (auto [g, i] : screen) {
                std::string text = t ? TranslatedMessage(*t, g, i) : FindMessage(g, i)->text;
                long key = Accelerator(text);
                // Above 0 rules out both a text without an accelerator (0) and one with several
                // (-1).
                EXPECT_GT(key, 0) << text;
                // emplace keeps the earlier entry when the key is taken, so the message can name
                // both texts that clash.
                EXPECT_TRUE(seen.emplace(key, text).second) << "'" << text << "' and '" << seen[key] << "'";
            }
        }
    }
}

TEST(Translations, EverySetFitsTheDefaultLook) {
    TempDir dir;
    dir.Write("files/readme.txt", "Read me.\n");
    // The long product name, the full list of screens and both options make for many and long
    // texts. The top-level keys have to come before [options], since TOML counts a key to the
    // table opened last.
    std::string toml = "product = \"Hello World Professional\"\nsource = \"files\"\n"
                       "screens = [\"welcome\", \"information\", \"licence\", \"directory\", \"confirmation\", "
                       "\"installing\", \"finish\", \"version\", \"language\"]\n"
                       "[options]\nrun_checkbox = true\nview_button = true\n";
    // All sets go into one package, so a single one that doesn't fit makes the build throw.
    for (const Translation* t : All()) toml += "[[language]]\ntexts = \"" + std::string(t->code) + "\"\n";
    PackageSpec p = Parse(dir, toml);
    ASSERT_EQ(p.languages.size(), 12u);
    EXPECT_NO_THROW(BuildPackage(p));
}

TEST(Translations, ChosenByCodeOrLanguageId) {
    TempDir dir;
    PackageSpec p = Parse(dir, R"toml(
product = "Hallo"
[[language]]
texts = "de"
[[language]]
name = "Deutsch (Schweiz)"
texts = 0x0807
languages = [0x0807]
[[language]]
texts = "RU"
[[language]]
texts = 0x0816
[[language]]
name = "English"
)toml");
    // Stops before the references below are taken to entries that may not exist.
    ASSERT_EQ(p.languages.size(), 5u);
    const LanguageSpec &de = p.languages[0], &ch = p.languages[1], &ru = p.languages[2], &pt = p.languages[3],
                       &en = p.languages[4];
    // The manifest gives no name here, so it comes from the set; the second entry gives its own.
    EXPECT_EQ(de.name, "Deutsch");
    // Its own ids, but for the one another set names.
    EXPECT_EQ(de.languages, (std::vector<uint16_t>{0x0407, 0x0C07, 0x1007, 0x1407}));
    EXPECT_EQ(de.codePage, 1252);
    EXPECT_EQ(de.messages[0][0], "Willkommen");
    EXPECT_EQ(de.messages[7][0], "Hallo Setup");
    // The texts are kept as bytes of the set's code page and not as UTF-8: the "ö" is the single
    // byte F6.
    EXPECT_EQ(de.messages[3][6], "Ben\xF6tigter Speicherplatz:");
    // The literal is split because a hex escape takes every hex digit that follows, and the "c" is
    // one.
    EXPECT_EQ(de.uninstallTexts[UT_CONFIRM], "M\xF6" "chten Sie Hallo und alle zugeh\xF6rigen Komponenten entfernen?")
        << "the uninstaller speaks the set's language too";
    // 0x0807 picks the same German set as "de"; just the name and the language ids of the entry
    // are different.
    EXPECT_EQ(ch.messages, de.messages);
    EXPECT_EQ(ch.languages, (std::vector<uint16_t>{0x0807}));
    // Russian in its own page: "Установка Hallo".
    EXPECT_EQ(ru.name, "\xD0\xF3\xF1\xF1\xEA\xE8\xE9");
    // The code was written "RU" in the manifest, so case doesn't matter in choosing a set.
    EXPECT_EQ(ru.codePage, 1251);
    EXPECT_EQ(ru.messages[7][0], "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0 Hallo");
    EXPECT_EQ(ru.languages, (std::vector<uint16_t>{0x0419, 0x0819}));
    // Portugal has no set of its own: Brazil's is the one of its language.
    EXPECT_EQ(pt.name, "Portugu\xEAs (Brasil)");
    // Without texts: English, the code page not stated.
    EXPECT_EQ(en.messages, DefaultMessages("Hallo"));
    EXPECT_EQ(en.codePage, 0);
    // There is no built-in set to take language ids from and the manifest names none.
    EXPECT_TRUE(en.languages.empty());
}

TEST(Translations, TheManifestsTextsWinInTheSetsCodePage) {
    TempDir dir;
    PackageSpec p = Parse(dir, R"toml(
product = "Hello"
[messages.buttons]
next = "Onward >"
[[language]]
texts = "ru"
product = "Привет"
[language.messages.welcome]
title = "Здравствуйте, {product}!"
[[language]]
texts = "ja"
[language.messages.general]
caption = "セットアップ"
)toml");
    const LanguageSpec &ru = p.languages[0], &ja = p.languages[1];
    // The top-level [messages] go into each set and replace its built-in text; the Japanese set
    // below has the same label.
    EXPECT_EQ(ru.messages[8][1], "Onward >");
    EXPECT_EQ(ru.product, "\xCF\xF0\xE8\xE2\xE5\xF2");
    // The built-in caption takes the product name of its own language entry, "Привет", and not the
    // top-level "Hello".
    EXPECT_EQ(ru.messages[7][0], "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0 \xCF\xF0\xE8\xE2\xE5\xF2");  // the built-in caption
    // Just the first two letters, "Зд", to show that the entry's own title replaced the built-in
    // one.
    EXPECT_EQ(ru.messages[0][0].substr(0, 2), "\xC7\xE4");
    EXPECT_EQ(ja.codePage, 932);
    // In code page 932 the second byte of a character can be an ASCII letter, here Z, b, g, A and
    // v. The literal is split before "b" and "A", which a hex escape would swallow.
    EXPECT_EQ(ja.messages[7][0], "\x83Z\x83" "b\x83g\x83" "A\x83" "b\x83v");
    // The manifest replaced just the label of the next button, so this one is still the built-in
    // text.
    EXPECT_EQ(ja.messages[8][0], "< \x96\xDF\x82\xE9(&B)");  // "< 戻る(&B)"
    EXPECT_EQ(ja.messages[8][1], "Onward >");
}

TEST(Translations, MistakesAreNamed) {
    TempDir dir;
    struct Case {
        const char* toml;
        const char* want;
    };
    const Case cases[] = {
        {"[[language]]\ntexts = \"dee\"\n", "setup.toml:3: language[0].texts: there are no built-in texts 'dee' (did you mean 'de'?); there are de, fr,"},
        {"[[language]]\ntexts = 0x0436\n", "language[0].texts: there are no built-in texts for language 0x0436"},
        {"[[language]]\ntexts = true\n", "language[0].texts: must be a language code such as \"de\""},
        {"[[language]]\nname = \"X\"\ncode_page = 1253\n", "language[0].code_page: must be 1250, 1251, 1252, 1254, 932 or 936"},
        // The character a set's page lacks, named with its text.
        {"[[language]]\ntexts = \"ru\"\n[language.messages.welcome]\ntitle = \"Caf\xC3\xA9\"\n",
         "setup.toml:5: language[0].messages.welcome.title: character U+00E9 (\xC3\xA9) has no place in the Windows-1251 code page"},
        // A top-level text goes into every set: here the English one.
        {"[[language]]\ntexts = \"ru\"\n[[language]]\nname = \"English\"\n[messages.welcome]\ntitle = \"\xD0\x96\"\n",
         "welcome.title: character U+0416 (\xD0\x96) has no place in the Windows-1252 code page"},
        {"[[language]]\nname = \"Polski\"\ncode_page = 1250\nproduct = \"\xD0\x96\"\n", "language[0].product: character U+0416"},
        // The package's own texts stay in the Western page, whatever the sets' pages.
        {"required_file = \"\xD0\x96.dll\"\n[[language]]\ntexts = \"ru\"\n",
         "required_file: character U+0416 (\xD0\x96) has no place in the Windows-1252 code page"},
    };
    for (const Case& c : cases) {
        // The product line comes first in every case, which is why the expected line numbers are
        // one higher than in the case's own text. It leaves the top-level table open, so a case
        // can start with a key such as required_file.
        std::string e = ErrorOf([&] { Parse(dir, std::string("product = \"Hello\"\n") + c.toml); });
        // A search and not a comparison: a case gives just the part of the message that matters to
        // it.
        EXPECT_NE(e.find(c.want), std::string::npos) << c.toml << "\ngave: " << e;
    }
    // A set's own page holds what the Western one does not.
    PackageSpec p = Parse(dir, "product = \"Hello\"\n[[language]]\nname = \"Polski\"\ncode_page = 1250\n"
                               "[language.messages.welcome]\ntitle = \"Witamy w \xC5\x81odzi\"\n");
    // "Ł" is A3 in code page 1250; the Western page has no place for it.
    EXPECT_EQ(p.languages[0].messages[0][0], "Witamy w \xA3odzi");
    EXPECT_EQ(p.languages[0].codePage, 1250);
}

TEST(Translations, TheCodePageReachesTheLanguageBlock) {
    TempDir dir;
    PackageSpec p = Parse(dir, "product = \"Hello\"\n[[language]]\ntexts = \"ja\"\n[[language]]\nname = \"English\"\n");
    // Read back with the tests' own Walk, which also unpacks the blocks, so the bytes checked are
    // those in the finished package.
    std::vector<Bytes> sets = Bodies(Walk(BuildPackage(p)), BLOCK_LANGUAGE);
    ASSERT_EQ(sets.size(), 2u);
    LanguageView ja, en;
    ASSERT_TRUE(ParseLanguageBlock({sets[0].data(), (uint32_t)sets[0].size()}, &ja));
    ASSERT_TRUE(ParseLanguageBlock({sets[1].data(), (uint32_t)sets[1].size()}, &en));
    EXPECT_EQ(ja.codePage, 932);
    // The English entry states no code page, and that too reaches the block, as 0.
    EXPECT_EQ(en.codePage, 0);
    // The language ids are put in front of the set's name between "#" signs; the name behind them
    // is in the set's own code page.
    EXPECT_STREQ(ja.setName, "#Lang=0x0411#\x93\xFA\x96{\x8C\xEA");  // 日本語
    // setupkit inspect says it.
    Bytes file = FakeStub(1100), package = BuildPackage(p);
    file.insert(file.end(), package.begin(), package.end());
    std::string report = FormatInspection(InspectSetupFile(file));
    // The line break at the end makes sure that nothing follows the code page on that line.
    EXPECT_NE(report.find("languages 0x0411, texts in code page 932\n"), std::string::npos) << report;
}
