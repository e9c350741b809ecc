// The main window built inside the test process: what can't be seen from
// outside (fonts: another process gets no answer to WM_GETFONT under Wine)
// and the start-up against in-memory files.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "win32/Unit1.h"
#include "win32/app.h"
#include "win32/errorbox.h"
#include "core/errors.h"
#include "win32/widetext.h"
#include "win32/window_base.h"

using namespace tamsork;

namespace {

const AnsiString kFolder = "C:\\Update\\";

// Files by exact path; a path mapped to nullopt exists but can't be read.
class FakeFiles final : public FileSystem {
public:
    std::map<AnsiString, std::optional<std::string>> files;
    std::vector<AnsiString> reads;

    bool FileExists(const AnsiString& path) override { return files.count(path) != 0; }
    bool ReadWholeFile(const AnsiString& path, std::string& content) override {
        reads.push_back(path);
        auto it = files.find(path);
        if (it == files.end() || !it->second) return false;
        content = *it->second;
        return true;
    }
};

// No uninstall key anywhere; counts the attempts.
class NoRegistry final : public Registry {
public:
    int opens = 0;
    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot, RegistryView, const AnsiString&) override {
        ++opens;
        return nullptr;
    }
};

std::wstring TextOf(HWND window) {
    int n = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(window, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The size of text drawn in the window's font on one line, flags added.
SIZE DrawnSize(const std::wstring& text, UINT flags) {
    LOGFONTW lf = FormFont();
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc = {0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CALCRECT | DT_SINGLELINE | flags);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return SIZE{rc.right, rc.bottom};
}

SIZE WindowSize(HWND window) {
    RECT rc;
    GetWindowRect(window, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

class FormTest : public testing::Test {
protected:
    TApplication app{GetModuleHandleW(nullptr)};
    FakeFiles files;
    NoRegistry registry;

    // An empty init.ini (the empty configuration): without one, the tool
    // is alone and says so.
    FormTest() {
        files.files[kFolder + "\\init.ini"] = std::string();
        files.files[kFolder + "readme.txt"] = std::string("readme\nline 2");
    }

    std::unique_ptr<TForm1> Build() {
        return std::make_unique<TForm1>(app, FormEnvironment{kFolder, files, registry, CodePage932()});
    }
};

TEST_F(FormTest, TheWindowAndEveryControlUseMsPGothic12) {
    auto form = Build();
    struct { const char* name; HWND window; } windows[] = {
        {"Form1", form->Handle()}, {"Panel1", form->Panel1},   {"Label1", form->Label1},
        {"Button1", form->Button1}, {"ProgressBar1", form->ProgressBar1}, {"Button2", form->Button2},
        {"Memo1", form->Memo1},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(w.window, WM_GETFONT, 0, 0));
        ASSERT_TRUE(font);
        LOGFONTW lf = {};
        ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
        EXPECT_STREQ(lf.lfFaceName, L"ＭＳ Ｐゴシック");
        EXPECT_EQ(lf.lfHeight, -12);
        EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
        EXPECT_EQ(lf.lfWeight, FW_NORMAL);
        EXPECT_FALSE(lf.lfItalic || lf.lfUnderline || lf.lfStrikeOut);
    }
    // Memo1 has a font of its own, equal to the window's.
    EXPECT_NE(SendMessageW(form->Memo1, WM_GETFONT, 0, 0), SendMessageW(form->Handle(), WM_GETFONT, 0, 0));

    // For the record: the face this system draws it with.
    HDC dc = GetDC(form->Label1);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(form->Label1, WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(form->Label1, dc);
    std::cout << "drawn with \"" << WideToUtf8(face) << "\", text height " << tm.tmHeight << "\n";
}

// The window's font at dpi, its text height measured as the form
// framework measures it (the height of "0"), and a layout position scaled
// by that height / 12.
struct ScreenLayout {
    int fontHeight, textHeight;
    explicit ScreenLayout(int dpi) {
        LOGFONTW lf = {};
        lf.lfHeight = -MulDiv(12, dpi, 96);
        lf.lfCharSet = SHIFTJIS_CHARSET;
        wcscpy(lf.lfFaceName, L"ＭＳ Ｐゴシック");
        HFONT font = CreateFontIndirectW(&lf);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size = {};
        GetTextExtentPoint32W(dc, L"0", 1, &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        fontHeight = lf.lfHeight;
        textHeight = size.cy;
    }
    int operator()(int layoutPixels) const { return MulDiv(layoutPixels, textHeight, 12); }
};

RECT RectInParent(HWND window) {
    RECT rc;
    GetWindowRect(window, &rc);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// Laid out for the screen it starts on, then again for each DPI that
// WM_DPICHANGED names: fonts, every control's edges, the client area.
TEST_F(FormTest, LaysItselfOutForTheDpiAndAgainWhenTheDpiChanges) {
    auto form = Build();
    HDC screen = GetDC(nullptr);
    const int startDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    bool first = true;
    for (int dpi : {startDpi, 144, 120, 96}) {
        SCOPED_TRACE(dpi);
        if (!std::exchange(first, false)) {
            RECT suggested = {10, 20, 10 + 700, 20 + 700};
            SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
            RECT frame;
            GetWindowRect(form->Handle(), &frame);
            EXPECT_EQ(frame.left, 10);
            EXPECT_EQ(frame.top, 20);
        }
        const ScreenLayout scaled(dpi);
        std::cout << dpi << " DPI: font " << scaled.fontHeight << ", text height " << scaled.textHeight << "\n";
        RECT client;
        GetClientRect(form->Handle(), &client);
        EXPECT_EQ(client.right, scaled(437));
        EXPECT_EQ(client.bottom, scaled(461));
        const struct { const char* name; HWND window; RECT layout; } controls[] = {
            {"Panel1", form->Panel1, {0, 396, 437, 461}},      {"Button1", form->Button1, {4, 40, 177, 61}},
            {"ProgressBar1", form->ProgressBar1, {4, 20, 433, 37}}, {"Button2", form->Button2, {352, 40, 433, 61}},
            {"Memo1", form->Memo1, {0, 0, 437, 393}},
        };
        for (const auto& c : controls) {
            SCOPED_TRACE(c.name);
            RECT rc = RectInParent(c.window);
            EXPECT_EQ(rc.left, scaled(c.layout.left));
            EXPECT_EQ(rc.top, scaled(c.layout.top));
            EXPECT_EQ(rc.right, scaled(c.layout.right));
            EXPECT_EQ(rc.bottom, scaled(c.layout.bottom));
        }
        for (HWND w : {form->Handle(), form->Label1, form->Button1, form->Memo1}) {
            LOGFONTW lf = {};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)), sizeof lf, &lf);
            EXPECT_EQ(lf.lfHeight, scaled.fontHeight);
        }
        // The status line: where the layout puts it, as large as its text.
        RECT label = RectInParent(form->Label1);
        EXPECT_EQ(label.left, scaled(4));
        EXPECT_EQ(label.top, scaled(4));
        EXPECT_EQ(label.bottom - label.top, scaled.textHeight);
    }
}

TEST_F(FormTest, AfterConstructionTheWindowIsReadyButHidden) {
    auto form = Build();  // an empty init.ini: the empty configuration
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), app.Handle());
    EXPECT_EQ(TextOf(form->Handle()), L"");
    EXPECT_EQ(TextOf(form->Memo1), L"readme\r\nline 2");
    EXPECT_EQ(WideToUtf8(TextOf(form->Label1)), "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
    EXPECT_FALSE(IsWindowEnabled(form->Button1));
    EXPECT_TRUE(IsWindowEnabled(form->Button2));
    // The user may type as much as the control can hold.
    EXPECT_GE(static_cast<unsigned long>(SendMessageW(form->Memo1, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEul);
}

TEST_F(FormTest, InitIniIsReadBeforeTheReadmeAndTheRegistryLast) {
    files.files[kFolder + "\\init.ini"] = std::nullopt;  // present, can't be read
    files.files.erase(kFolder + "readme.txt");
    try {
        Build();
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), FormatUtf8("ファイル %s は開けません", kFolder + "\\init.ini"));
    }
    EXPECT_EQ(registry.opens, 0);

    files.files[kFolder + "\\init.ini"] = std::string();
    try {
        Build();
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), FormatUtf8("ファイル %s は開けません", kFolder + "readme.txt"));
    }
    EXPECT_EQ(registry.opens, 0);
}

TEST_F(FormTest, TheStatusLineIsOneLineSizedToItsTextWithAmpersandsAsALabelShowsThem) {
    auto form = Build();
    RECT before;
    GetWindowRect(form->Label1, &before);
    const struct { std::string text; std::wstring shown; } cases[] = {
        {"Label1", L"Label1"},
        {"A&&B&C", L"A&BC"},  // "&C" underlines C, "&&" is one "&"
        {"アップデートの準備ができました", L"アップデートの準備ができました"},
        {"x", L"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        form->SetStatus(DisplayText().Utf8(c.text));
        EXPECT_EQ(WideToUtf8(TextOf(form->Label1)), c.text);
        SIZE size = WindowSize(form->Label1);
        SIZE expected = DrawnSize(c.shown, DT_NOPREFIX);
        EXPECT_EQ(size.cx, expected.cx);
        EXPECT_EQ(size.cy, expected.cy);
    }
    // An empty status keeps the height of a line.
    form->SetStatus(DisplayText());
    EXPECT_EQ(WindowSize(form->Label1).cy, DrawnSize(L"x", 0).cy);
    EXPECT_GT(WindowSize(form->Label1).cy, 0);
    // It stays where it was put.
    RECT after;
    GetWindowRect(form->Label1, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_FALSE(GetWindowLongW(form->Label1, GWL_STYLE) & SS_NOPREFIX);
}

TEST_F(FormTest, ProgressAndUpdateButtonSeams) {
    auto form = Build();
    form->SetProgressRange(0, 7);
    form->SetProgress(3);
    EXPECT_EQ(SendMessageW(form->ProgressBar1, PBM_GETRANGE, FALSE, 0), 7);
    EXPECT_EQ(SendMessageW(form->ProgressBar1, PBM_GETPOS, 0, 0), 3);

    ShowWindow(form->Handle(), SW_SHOW);
    form->SetUpdateEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(form->Button1));
    SetFocus(form->Button1);
    ASSERT_EQ(GetFocus(), form->Button1);
    // Disabled while it had the focus: the keyboard goes on to Exit.
    form->SetUpdateEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(form->Button1));
    EXPECT_EQ(GetFocus(), form->Button2);
}

// An object behind a window of its own class, WindowBase not its first
// base: the binding has to find that part of it.
struct OtherFirst {
    int unused = 7;
};
class Recorder final : public OtherFirst, public WindowBase {
public:
    std::vector<UINT> seen;
    HWND boundTo = nullptr;
    bool unbound = false;
    ~Recorder() = default;

private:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        if (message == WM_USER + 5) return 42;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    void Bound(HWND window) noexcept override { boundTo = window; }
    void Unbound() noexcept override { unbound = true; }
};

TEST(WindowBase, BindsTheObjectAtNcCreateAndLetsItGoAtNcDestroy) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(instance, L"RecorderWindow", WindowBase::Procedure);
    Recorder recorder;
    HWND window = CreateWindowExW(0, L"RecorderWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance,
                                  static_cast<WindowBase*>(&recorder));
    ASSERT_TRUE(window);
    EXPECT_EQ(recorder.boundTo, window);
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(recorder.seen.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 42);
    EXPECT_FALSE(recorder.unbound);
    DestroyWindow(window);
    EXPECT_TRUE(recorder.unbound);
    EXPECT_EQ(recorder.seen.back(), static_cast<UINT>(WM_NCDESTROY));
    // Gone: nothing reaches the object any more.
    const size_t count = recorder.seen.size();
    SendMessageW(window, WM_USER + 5, 0, 0);
    EXPECT_EQ(recorder.seen.size(), count);

    // A window of the class without an object has the default procedure.
    HWND bare = CreateWindowExW(0, L"RecorderWindow", L"bare", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    ASSERT_TRUE(bare);
    EXPECT_EQ(SendMessageW(bare, WM_USER + 5, 0, 0), 0);
    DestroyWindow(bare);
}

// An edit control that refuses every text.
LRESULT CALLBACK RefusingEdit(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) return FALSE;
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(SetMemoText, ATextTheControlRefusesIsAnInvalidOperation) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RefusingEdit;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RefusingEdit";
    RegisterClassW(&wc);
    HWND edit = CreateWindowW(L"RefusingEdit", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(edit);
    try {
        SetMemoText(edit, "too much");
        FAIL() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), DisplayText().Utf8("文字列の大きさが メモ の制限を越えました"));
    }
    DestroyWindow(edit);
}

// CreateForm: the reference points at the form from before its
// constructor runs, and is null again when it throws.
struct ProbeForm {
    static ProbeForm** reference;
    static ProbeForm* seen;
    static bool fail;
    HWND handle;
    explicit ProbeForm(TApplication&) : handle(reinterpret_cast<HWND>(0x1234)) {
        seen = *reference;
        if (fail) throw EInvalidOperation(DisplayText().Utf8("probe"));
    }
    HWND Handle() const { return handle; }
};
ProbeForm** ProbeForm::reference = nullptr;
ProbeForm* ProbeForm::seen = nullptr;
bool ProbeForm::fail = false;

TEST(CreateForm, TheReferenceIsSetBeforeConstructionAndNullAfterAFailure) {
    TApplication app(GetModuleHandleW(nullptr));
    ProbeForm* form = nullptr;
    ProbeForm::reference = &form;

    ProbeForm::fail = true;
    EXPECT_THROW(app.CreateForm(form), EInvalidOperation);
    EXPECT_NE(ProbeForm::seen, nullptr);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(app.MainForm(), nullptr);

    ProbeForm::fail = false;
    app.CreateForm(form);
    EXPECT_EQ(ProbeForm::seen, form);
    EXPECT_EQ(app.MainForm(), form->Handle());
    delete form;
}

TEST(TApplication, ItsWindowCarriesTheTitle) {
    TApplication app(GetModuleHandleW(nullptr));
    EXPECT_EQ(Application, &app);
    app.SetTitle(L"tamsork");
    EXPECT_EQ(TextOf(app.Handle()), L"tamsork");
    EXPECT_EQ(GetWindow(app.Handle(), GW_OWNER), nullptr);
}

TEST(ExceptionBoxText, AddsAFullStopAfterALastCharacterAboveIt) {
    const struct { std::wstring message, text; } cases[] = {
        {L"", L""},
        {L"ファイル readme.txt は開けません", L"ファイル readme.txt は開けません."},
        {L"abc", L"abc."},
        {L"1", L"1."},
        {L"ends.", L"ends."},
        {L"ends/", L"ends/."},   // "/" is above "."
        {L"ends-", L"ends-"},    // "-", "!" and a blank are below it
        {L"ends!", L"ends!"},
        {L"ends ", L"ends "},
        {L"完了しました。", L"完了しました。."},
    };
    for (const auto& c : cases) EXPECT_EQ(ExceptionBoxText(c.message), c.text) << WideToUtf8(c.message);
}

}  // namespace
