// Test helper: cancels a setup in the middle of its download phase as a
// person would, for tests/e2e/test_gui_downloads.py, whose server sends the
// data slowly meanwhile.
//   SETUPKIT_CANCEL_SETUP  the setup program (a Windows path), whose first
//                          screen is the installing screen
// Without it the run is skipped. Waits until the bar shows the download
// under way, clicks Cancel, answers the question Yes and the message that
// follows OK. Prints "subtitle: TEXT", "text: TEXT" and "progress: N" as the
// screen showed them then, "question: TEXT", "partial: N" (bytes of data
// files in download folders while the question waited), "told: TEXT" and
// "exit code N"; line breaks in texts as "\n".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/gui/driver.h"

namespace {

std::string OneLine(std::string s) {
    for (size_t at = 0; (at = s.find('\n', at)) != std::string::npos; at += 2) s.replace(at, 1, "\\n");
    return s;
}

uintmax_t BytesInDownloadFolders() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    uintmax_t total = 0;
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(temp, ec)) {
        if (folder.path().filename().string().rfind("zrtmp", 0) != 0) continue;
        for (const auto& f : fs::directory_iterator(folder.path(), ec))
            if (f.path().extension() == ".bin") total += fs::file_size(f.path(), ec);
    }
    return total;
}

}  // namespace

TEST(Cancel, InTheMiddleOfADownload) {
    const char* setup = getenv("SETUPKIT_CANCEL_SETUP");
    if (!setup) GTEST_SKIP() << "SETUPKIT_CANCEL_SETUP names no setup program";
    SetupRun run(setup);
    ASSERT_TRUE(run.Main());
    int progress = 0;
    ASSERT_TRUE(WaitFor([&] { return (progress = run.ProgressPos(ID_PROGRESS_BAR)) > 0; }, 60000))
        << "the download never showed on the bar";
    printf("subtitle: %s\n", OneLine(run.Text(ID_HEADER_SUBTITLE)).c_str());
    printf("text: %s\n", OneLine(run.Text(ID_TEXT_FIRST + 1)).c_str());
    printf("progress: %d\n", progress);
    ASSERT_TRUE(run.Click(ID_CANCEL));
    HWND question = run.WaitForMessageBox();
    ASSERT_TRUE(question);
    printf("question: %s\n", OneLine(run.MessageBoxText(question)).c_str());
    printf("partial: %llu\n", (unsigned long long)BytesInDownloadFolders());
    ASSERT_TRUE(run.Answer(question, IDYES));
    HWND told = run.WaitForMessageBox();
    ASSERT_TRUE(told);
    printf("told: %s\n", OneLine(run.MessageBoxText(told)).c_str());
    ASSERT_TRUE(run.Answer(told, IDOK));
    printf("exit code %ld\n", (long)run.WaitExit());
}
