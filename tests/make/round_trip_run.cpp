// One run of the real tamsork.exe for round_trip.sh: starts it in the update
// folder ROUND_TRIP_UPDATE, holds the file ROUND_TRIP_HOLD open without
// sharing when set (a game still running), presses アップデート and waits for
// the end of the run. It prints the status line and every message box it
// meets (and closes it), then closes the tool. The status expected at the
// end is ROUND_TRIP_EXPECT; when ROUND_TRIP_BOX is set, a box holding that
// text is awaited after it (the box told once the files stand).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

std::wstring Env(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return v ? v : L"";
}

std::string Status(HWND main) { return Utf8(Text(Control(main, IDC_STATUS))); }

}  // namespace

TEST(RoundTrip, RunsTheUpdate) {
    const std::wstring update = Env(L"ROUND_TRIP_UPDATE");
    const std::string expected = Utf8(Env(L"ROUND_TRIP_EXPECT"));
    const std::string awaited = Utf8(Env(L"ROUND_TRIP_BOX"));
    ASSERT_FALSE(update.empty()) << "ROUND_TRIP_UPDATE is not set";
    std::unique_ptr<LockedFile> held;
    if (!Env(L"ROUND_TRIP_HOLD").empty()) {
        held = std::make_unique<LockedFile>(Env(L"ROUND_TRIP_HOLD"));
        ASSERT_TRUE(held->Locked()) << "cannot hold " << Utf8(Env(L"ROUND_TRIP_HOLD"));
    }

    ToolProcess tool(update + L"\\tamsork.exe", update);
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main) << "the window did not come up";
    std::printf("round trip: the window shows \"%s\"\n", Status(main).c_str());
    HWND button = Control(main, IDC_UPDATE);
    ASSERT_TRUE(IsWindowEnabled(button)) << "the game was not found: " << Status(main);
    DWORD start = GetTickCount();
    Click(button);
    // The end of the run: the buttons back after "完了しました。" (or "this
    // game is up to date already", from the manifest), or the box of a run
    // that was not done (it comes after the status line), closed.
    bool sawBox = false;
    bool sawAwaited = awaited.empty();
    bool ended = WaitUntil(
        [&] {
            if (HWND box = tool.FindWindowOfClass(L"#32770")) {
                MessageBoxView view = ReadMessageBox(box);
                std::printf("round trip: box \"%s\": %s\n", Utf8(view.caption).c_str(), Utf8(view.text).c_str());
                PressKey(box, VK_ESCAPE);
                WaitUntil([&] { return !IsWindow(box); });
                sawBox = true;
                if (Utf8(view.text).find(awaited) != std::string::npos) sawAwaited = true;
                return false;
            }
            if (!IsWindowEnabled(Control(main, IDC_EXIT)) || !sawAwaited) return false;
            const std::string status = Status(main);
            return status == "完了しました。" || status.rfind("このゲームはすでに最新です", 0) == 0 ||
                   (status == "アップデートは行われませんでした。" && sawBox);
        },
        30 * 60 * 1000);
    std::printf("round trip: the run took %lu ms; the window shows \"%s\"\n",
                static_cast<unsigned long>(GetTickCount() - start), Status(main).c_str());
    ASSERT_TRUE(ended) << Status(main) << (sawAwaited ? "" : "; no box said: " + awaited);
    EXPECT_EQ(Status(main), expected);
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}
