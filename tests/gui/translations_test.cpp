// The built-in sets on systems of their language: CTest runs this test once
// for German, Russian and Japanese, each time in a process started with that
// user language (LC_ALL, from which Wine takes the language and the ANSI
// code page; SETUPKIT_TEXTS names the set). The setup starts in that set and
// shows its texts, read back as Unicode; pictures of the welcome and
// directory screens are kept in build/screens/ (or SETUPKIT_SCREENS) to be
// looked at.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "builder/manifest.h"
#include "builder/translations.h"
#include "tests/gui/driver.h"

using namespace setupkit;

namespace {

// A window's text as Unicode, in UTF-8: what the user reads, whatever the
// code pages of the two programs.
std::string WideText(HWND w) {
    // Without asking for the length first: Wine's rich text control counts
    // it in characters, not in the bytes of a double-byte code page.
    std::wstring s(4096, L'\0');
    DWORD_PTR got = 0;
    if (!w || !SendMessageTimeoutW(w, WM_GETTEXT, s.size(), (LPARAM)&s[0], SMTO_ABORTIFHUNG, 2000, &got)) return "";
    s.resize(got);
    // Rich text ends its paragraphs with CR (and LF).
    std::wstring lines;
    for (size_t i = 0; i < s.size(); i++)
        if (s[i] != L'\r') lines += s[i];
        else if (i + 1 >= s.size() || s[i + 1] != L'\n') lines += L'\n';
    std::string out(WideCharToMultiByte(CP_UTF8, 0, lines.data(), (int)lines.size(), nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, lines.data(), (int)lines.size(), &out[0], (int)out.size(), nullptr, nullptr);
    return out;
}

// Text (group, index) of the built-in set, as the setup shows it.
std::string Expected(const Translation& t, unsigned group, unsigned index) {
    std::string s = TranslatedMessage(t, group, index);
    for (size_t at; (at = s.find("{product}")) != std::string::npos;) s.replace(at, 9, "Hello");
    return s;
}

fs::path ScreensFolder() {
    if (const char* folder = getenv("SETUPKIT_SCREENS")) return folder;
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    return fs::path(exe).parent_path().parent_path() / "screens";  // build/win32/.. /screens
}

// The capture as a PNG file: 8-bit RGB rows, each behind filter byte 0.
bool SavePng(const Capture& c, const fs::path& file) {
    int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        for (int x = 0; x < w; x++) {
            uint32_t p = c.pixels[(size_t)y * w + x];
            raw.insert(raw.end(), {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p});
        }
    }
    uLongf size = compressBound((uLong)raw.size());
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), (uLong)raw.size(), 9) != Z_OK) return false;
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1A\n";
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        auto u32 = [&](uint32_t v) { for (int s = 24; s >= 0; s -= 8) png += (char)(v >> s); };
        u32((uint32_t)data.size());
        std::string body = std::string(type, 4) + std::string(data.begin(), data.end());
        png += body;
        u32((uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
    };
    std::vector<uint8_t> header = {(uint8_t)(w >> 24), (uint8_t)(w >> 16), (uint8_t)(w >> 8), (uint8_t)w,
                                   (uint8_t)(h >> 24), (uint8_t)(h >> 16), (uint8_t)(h >> 8), (uint8_t)h,
                                   8, 2, 0, 0, 0};
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    PutFile(file, png);
    return true;
}

// Keeps a picture of the wizard once it has stood still.
void Keep(SetupRun& run, const std::string& name) {
    std::string last;
    int same = 0;
    WaitFor([&] {
        std::string now = WideText(run.Control(ID_HEADER_TITLE)) + WideText(run.Control(1000)) + WideText(run.Control(1001));
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 5;
    });
    RECT r;
    GetWindowRect(run.Main(), &r);
    fs::create_directories(ScreensFolder());
    EXPECT_TRUE(SavePng(CaptureScreen(r), ScreensFolder() / (name + ".png"))) << name;
}

}  // namespace

TEST(Translations, OnASystemOfItsLanguage) {
    const char* code = getenv("SETUPKIT_TEXTS");
    if (!code) GTEST_SKIP() << "CTest runs this with SETUPKIT_TEXTS and LC_ALL for each language";
    const Translation* found = FindTranslation(std::string(code));
    ASSERT_TRUE(found) << code;
    const Translation& t = *found;
    ASSERT_EQ(GetUserDefaultLangID(), t.languages[0]) << "LC_ALL does not give the user language";
    ASSERT_EQ(GetACP(), t.codePage) << "LC_ALL does not give the ANSI code page";
    GuiTemp temp;
    // English first: the set is chosen by the system's language, not by its place.
    PackageSpec spec = ParseManifest(std::string("product = \"Hello\"\n"
                                                 "install_dir = \"C:\\\\Program Files\\\\Hello\"\n"
                                                 "screens = [\"welcome\", \"directory\", \"installing\", \"finish\"]\n"
                                                 "[[language]]\nname = \"English\"\nlanguages = [0x0409]\n"
                                                 "[[language]]\ntexts = \"") + code + "\"\n",
                                     "setup.toml", temp.path);
    SetupRun run(WriteSetup(spec, temp.path / (std::string("hello-") + code + ".exe")));
    ASSERT_TRUE(run.Main());
    ASSERT_TRUE(WaitFor([&] { return WideText(run.Control(1001)) == Expected(t, 0, 3); }))
        << "welcome text: " << WideText(run.Control(1001));
    EXPECT_EQ(WideText(run.Main()), Expected(t, 7, 0));
    EXPECT_EQ(WideText(run.Control(1002)), Expected(t, 0, 4));
    EXPECT_EQ(WideText(run.Control(ID_NEXT)), Expected(t, 8, 1));
    EXPECT_EQ(WideText(run.Control(ID_CANCEL)), Expected(t, 8, 2));
    Keep(run, std::string("texts-") + code + "-welcome");

    run.Click(ID_NEXT);
    ASSERT_TRUE(WaitFor([&] { return WideText(run.Control(ID_HEADER_TITLE)) == Expected(t, 3, 0); }))
        << "directory title: " << WideText(run.Control(ID_HEADER_TITLE));
    EXPECT_EQ(WideText(run.Control(ID_HEADER_SUBTITLE)), Expected(t, 3, 1));
    EXPECT_EQ(WideText(run.Control(1000)), Expected(t, 3, 2));
    EXPECT_EQ(WideText(run.Control(1001)), Expected(t, 3, 3));
    EXPECT_EQ(WideText(run.Control(ID_SPACE_NEEDED_LABEL)), Expected(t, 3, 6));
    EXPECT_EQ(WideText(run.Control(ID_BACK)), Expected(t, 8, 0));
    EXPECT_EQ(WideText(run.Control(ID_FOLDER)), "C:\\Program Files\\Hello");
    Keep(run, std::string("texts-") + code + "-directory");
    CancelWizard(run);
}
