#include "win32/Unit1.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "core/archive.h"
#include "core/config.h"
#include "core/install_folder.h"
#include "win32/elevation.h"
#include "win32/folderpicker.h"
#include "win32/dpi.h"
#include "win32/errorbox.h"
#include "core/errors.h"
#include "win32/files.h"
#include "core/lookup.h"
#include "core/manifest_check.h"
#include "win32/updaterun.h"
#include "core/path.h"
#include "core/readme.h"
#include "core/scale.h"
#include "win32/registry.h"
#include "win32/startup_recovery.h"
#include "win32/resource.h"
#include "win32/widetext.h"

namespace tamsork {

TForm1* Form1 = nullptr;

namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kPanelClass[] = L"TPanel";

// The readme goes into Memo1 in pieces (in characters, cut after a line
// end where there is one): a long one as a whole takes seconds before the
// window could show. The first piece before the window shows, the others
// on a timer once it is up, a few at a time.
constexpr size_t kFirstReadmePiece = 16 * 1024;
constexpr size_t kReadmePiece = 64 * 1024;
constexpr UINT_PTR kReadmeTimer = 1;

// The window's client area, which the controls fill exactly (in the
// layout's pixels, see core/scale.h).
constexpr int kClientWidth = 437;
constexpr int kClientHeight = 461;

// Dialog frame: caption bar and close box, no minimize or maximize box, no
// sizing border.
constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

// The controls in the order of creation, which is their order for Tab:
// the panel's controls (of which Button1 and Button2 take the focus) before
// Memo1. Positions in the layout's pixels (see core/scale.h), relative to
// the parent's client area.
struct ControlLayout {
    HWND TForm1::*field;
    int id;
    bool onPanel;  // child of Panel1, else of the window
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
    int left, top, width, height;
    bool hidden = false;  // created hidden, shown when needed
};

const ControlLayout kControls[] = {
    {&TForm1::Panel1, IDC_BOTTOM_PANEL, false, kPanelClass, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
     0, 396, 437, 65},
    // No SS_NOPREFIX: "&" underlines. Sized to its text (see SizeLabelToText).
    {&TForm1::Label1, IDC_STATUS, true, WC_STATICW, L"Label1", SS_LEFTNOWORDWRAP, 0, 4, 4, 33, 12},
    {&TForm1::Button1, IDC_UPDATE, true, WC_BUTTONW, L"アップデート", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,
     0, 4, 40, 173, 21},
    // Beside Button1, the size of Button2.
    {&TForm1::Button3, IDC_BROWSE, true, WC_BUTTONW, L"参照...", BS_PUSHBUTTON | WS_TABSTOP, 0, 181, 40, 81, 21,
     true},
    {&TForm1::ProgressBar1, IDC_PROGRESS, true, PROGRESS_CLASSW, L"", 0, 0, 4, 20, 429, 17},
    {&TForm1::Button2, IDC_EXIT, true, WC_BUTTONW, L"終了", BS_PUSHBUTTON | WS_TABSTOP, 0, 352, 40, 81, 21},
    // Multi-line, wrapped at its width (no horizontal scrolling), vertical
    // scroll bar, Enter makes a new line, editable.
    {&TForm1::Memo1, IDC_README, false, WC_EDITW, L"",
     ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 0, 0, 437, 393},
};

// Panel1: a plain container with the raised one-pixel bevel of a panel. It
// passes its controls' commands and notifications on to the window.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
        return SendMessageW(GetParent(panel), message, wParam, lParam);
    case WM_SETFONT:
        SetWindowLongPtrW(panel, 0, static_cast<LONG_PTR>(wParam));
        if (LOWORD(lParam)) InvalidateRect(panel, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return GetWindowLongPtrW(panel, 0);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(panel, &ps);
        RECT rc;
        GetClientRect(panel, &rc);
        DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
        EndPaint(panel, &ps);
        return 0;
    }
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

// Memo1 under the dialog keyboard interface: a multi-line edit control
// takes Escape as "close my dialog" and posts WM_CLOSE to its parent. The
// window has no cancel button, so Escape there closes nothing.
LRESULT CALLBACK MemoProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) noexcept {
    if ((message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) && wParam == VK_ESCAPE) return 0;
    if (message == WM_NCDESTROY) RemoveWindowSubclass(memo, MemoProc, id);
    return DefSubclassProc(memo, message, wParam, lParam);
}

// Sizes a static to its text on one line, as an auto-sized label: "&"
// prefixes are taken out, an empty text keeps the height of a line.
void SizeLabelToText(HWND label) {
    int length = GetWindowTextLengthW(label);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(label, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    if (text.empty()) text = L" ";
    RECT rc = {0, 0, 0, 0};
    {
        WindowDC dc(label);
        SelectedObject font(dc.Get(), reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &rc,
                  DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_LEFT);
    }
    SetWindowPos(label, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(label, nullptr, TRUE);
}

// The window's size, frame included, for a client area of width x height
// at dpi.
SIZE FrameSize(int width, int height, int dpi) {
    RECT frame = {0, 0, width, height};
    AdjustWindowRectForDpi(frame, kFormStyle, kFormExStyle, dpi);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

int FormTextHeight(HFONT font) {
    WindowDC dc(nullptr);  // the screen's
    if (!dc.Get()) return kLayoutTextHeight;
    SelectedObject selected(dc.Get(), font);
    SIZE size = {0, 0};
    if (!GetTextExtentPoint32W(dc.Get(), L"0", 1, &size) || size.cy <= 0) return kLayoutTextHeight;
    return size.cy;
}

LOGFONTW FormFont(int dpi) {
    LOGFONTW lf = {};
    lf.lfHeight = FontHeightForDpi(-12, dpi);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    wcscpy(lf.lfFaceName, L"ＭＳ Ｐゴシック");
    return lf;
}

void SetMemoText(HWND edit, const AnsiString& text) { SetMemoText(edit, AnsiToWide(text)); }

void SetMemoText(HWND edit, const std::wstring& text) {
    if (!SetWindowTextW(edit, text.c_str()))
        throw EInvalidOperation(DisplayText().Utf8("文字列の大きさが メモ の制限を越えました"));
}

size_t ReadmePieceEnd(const std::wstring& text, size_t from, size_t most) {
    if (text.size() - from <= most) return text.size();
    size_t cut = text.rfind(L'\n', from + most - 1);
    if (cut != std::wstring::npos && cut >= from) return cut + 1;
    cut = from + most;
    if (IS_LOW_SURROGATE(text[cut])) --cut;  // never half a character
    return cut;
}

namespace {

// The real folders, for the start-up's probe of the entry's folder.
class Win32FolderProbe final : public FolderProbe {
public:
    bool FileExists(const Path& path) override { return ExistingFile(path); }
    bool ReadWholeFile(const Path& path, std::string& content) override { return ReadWholeFileAt(path, content); }
    bool FolderExists(const Path& folder) override {
        DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    bool FolderEmpty(const Path& folder) override {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileExW(WidePath(TargetPrefix(folder, "") + "*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
        bool empty = true;
        do {
            if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) empty = false;
        } while (empty && FindNextFileW(search, &found));
        FindClose(search);
        return empty;
    }
};

// The update's manifest where init.ini names one and it can be read;
// otherwise the pick rule goes by the file list (the run itself refuses a
// manifest that is missing or unreadable).
std::unique_ptr<Manifest> ReadManifestOf(const FormFields& fields, const Path& programFolder, FileSystem& files) {
    if (fields.Manifest.empty()) return nullptr;
    auto manifest = std::make_unique<Manifest>();
    ManifestTrouble trouble;
    if (!LoadManifest(Utf8From932(fields.Manifest), programFolder, files, *manifest, trouble)) return nullptr;
    return manifest;
}

// path in its long form where the system has one (a temporary folder is
// often given with 8.3 names), else as it is.
Path LongPath(const Path& path) {
    std::wstring wide = WidePath(path);
    DWORD n = GetLongPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetLongPathNameW(wide.c_str(), full.data(), n);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    return WideToUtf8(full);
}

// The user's temporary folder, long names; empty when the system gives none.
Path UserTempFolder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    if (n == 0 || n > MAX_PATH) return Path();
    return LongPath(WideToUtf8(std::wstring_view(buffer, n)));
}

// A box of ours that informs or warns: caption the application title, OK.
void ShowNotice(const DisplayText& text, UINT icon) {
    const wchar_t* caption = Application ? Application->Title().c_str() : L"tamsork";
    ApplicationMessageBox(ToWide(text).c_str(), caption, MB_OK | icon);
}

// Another tamsork holds install: its window comes forward and the player
// is told that it is open; where none comes forward (it may be hidden, or
// not a tamsork at all), what to do.
void TellAnotherRunHolds(const Path& install);

void TellAnotherIsOpen(const Path& install) {
    if (!BringInstallWindowForward(install, 5000)) {
        TellAnotherRunHolds(install);
        return;
    }
    ShowNotice(DisplayText()
                   .Utf8("このゲームをアップデートする tamsork が、もう一つ開いています。\n")
                   .Utf8(install)
                   .Utf8("\n開いている方のウィンドウでアップデートしてください。こちらは閉じます。"),
               MB_ICONINFORMATION);
    BringInstallWindowForward(install, 0);
}

void TellAnotherRunHolds(const Path& install) {
    ShowNotice(DisplayText()
                   .Utf8("このゲームのフォルダーは、ほかの tamsork がアップデートに使っています。\n")
                   .Utf8(install)
                   .Utf8("\nほかの tamsork を閉じてから、もう一度 tamsork.exe を起動してください。"),
               MB_ICONWARNING);
}

}  // namespace

TForm1::TForm1(TApplication& owner) : application_(owner) {
    Win32FileSystem files(FolderOf(ModulePath()));  // init.ini, readme.txt, the manifest: only the update's own
    TRegistry registry;
    Start(owner, FormEnvironment{FolderOf(ModulePath()), files, registry, CodePage932()});
}

TForm1::TForm1(TApplication& owner, const FormEnvironment& environment) : application_(owner) {
    Start(owner, environment);
}

TForm1::~TForm1() { installLock_->Unmark(); }  // while the window still exists

void TForm1::Start(TApplication& owner, const FormEnvironment& environment) {
    // In the order the header gives. The fields are empty already
    // (FormFields); the configuration's title becomes the caption, also
    // when empty.
    programFolder_ = environment.programFolder;
    if (StartedInsideArchive(LongPath(programFolder_), UserTempFolder(),
                             environment.files.FileExists(programFolder_ + "\\init.ini"))) {
        ShowNotice(ArchiveNotice(), MB_ICONINFORMATION);
        throw StartedInsideZip();
    }
    if (!environment.files.FileExists(programFolder_ + "\\init.ini")) {
        ShowNotice(AloneNotice(), MB_ICONINFORMATION);
        throw StartedInsideZip();
    }
    CreateWindowAndControls(owner);
    AnsiString caption = ReadUpdateConfig(*this, environment.programFolder, environment.files, environment.codePage);
    SetWindowTextW(Handle(), AnsiToWide(caption).c_str());
    // The readme beside the executable, whatever the working folder: its
    // first piece now, the rest once the window is up (AppendReadme).
    readme_ = AnsiToWide(LoadReadme(environment.programFolder, environment.files));
    readmeShown_ = ReadmePieceEnd(readme_, 0, kFirstReadmePiece);
    SetMemoText(Memo1, readmeShown_ == readme_.size() ? readme_ : readme_.substr(0, readmeShown_));
    if (readmeShown_ == readme_.size()) {
        readme_.clear();
        readme_.shrink_to_fit();
    } else {
        SetTimer(Handle(), kReadmeTimer, USER_TIMER_MINIMUM, nullptr);
    }
    configured_ = InitText;
    RegistryRoot root = RegistryRoot::LocalMachine;
    // An entry that names no folder is as good as none.
    const bool entry = LookupInstallation(*this, environment.registry, environment.codePage, &root) && !AppPath.empty();
    Win32FolderProbe probe;
    manifest_ = ReadManifestOf(*this, programFolder_, environment.files);
    // A folder that is empty or holds none of the game's files counts as
    // moved, as a missing one.
    const bool folderExists = entry && probe.FolderExists(AppPath) &&
                              EntryFolderHoldsTheGame(*this, AppPath, programFolder_, environment.files, probe,
                                                      manifest_.get());
    const bool userOnly = entry && root == RegistryRoot::CurrentUser;
    AppSource = userOnly ? InstallSource::kUserEntry : InstallSource::kMachineEntry;
    // Asked only where it decides something.
    const bool elevated = userOnly && folderExists && RunsAboveALimitedToken();
    const bool userCanWrite = elevated && LimitedUserCanWrite(AppPath);
    InstallVerdict verdict = JudgeFoundInstall(entry, userOnly, folderExists, elevated, userCanWrite);
    if (verdict == InstallVerdict::kFound) {
        SetUpdateEnabled(true);
    } else {
        if (verdict == InstallVerdict::kFolderMissing) browseFrom_ = NearestExistingFolder(AppPath, probe);
        AppPath.clear();
        InitText = NotFoundStatus(verdict);
        ShowWindow(Button3, SW_SHOWNA);
    }
    // One run per install: when another tamsork holds this one, its
    // window comes to the front and this one ends.
    if (!AppPath.empty() && !installLock_->Take(AppPath, Handle())) {
        TellAnotherIsOpen(AppPath);
        throw AnotherRunOnInstall();
    }
    // A run killed half-way is played back now, with the lock held, where
    // that needs no elevation; the status line says what was done.
    DisplayText recovered = AppPath.empty() ? DisplayText() : RecoveredStatus(RecoverAtStart(*this, AppSource).what);
    SetStatus(recovered.Empty() ? InitText : recovered);
}

void TForm1::CreateWindowAndControls(TApplication& owner) {
    HINSTANCE instance = owner.Instance();
    // No icon: a dialog frame shows none; the application's window carries
    // it on the taskbar.
    HBRUSH face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterWindowClass(instance, kFormClass, WindowBase::Procedure, nullptr, face);
    RegisterWindowClass(instance, kPanelClass, PanelProc, nullptr, face, sizeof(LONG_PTR));  // the font

    // Placed and sized by LayOut below, once its DPI is known.
    HWND window = CreateWindowExW(kFormExStyle, kFormClass, L"Form1", kFormStyle, 0, 0, 0, 0,
                                  owner.Handle(), nullptr, instance, static_cast<WindowBase*>(this));
    if (!window) throw Exception(DisplayText().Utf8("ウィンドウを作成できません"));

    // A dialog's system menu: Move and Close.
    HMENU menu = GetSystemMenu(window, FALSE);
    for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) DeleteMenu(menu, command, MF_BYCOMMAND);

    for (const ControlLayout& c : kControls) {
        HWND parent = c.onPanel ? Panel1 : window;
        HWND control = CreateWindowExW(c.exStyle, c.className, c.text,
                                       WS_CHILD | (c.hidden ? 0 : WS_VISIBLE) | c.style, c.left,
                                       c.top, c.width, c.height, parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
        if (!control) throw Exception(DisplayText().Utf8("ウィンドウを作成できません"));
        this->*c.field = control;
    }
    // Centred on the screen, never above or left of it.
    SIZE size = LayOut(WindowDpi(window));
    int x = std::max<int>(0, (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2);
    int y = std::max<int>(0, (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2);
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
    SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);
    // As large as the control allows, before any text is put in.
    SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    SetWindowSubclass(Memo1, MemoProc, 1, 0);
}

SIZE TForm1::LayOut(int dpi) {
    LOGFONTW lf = FormFont(dpi);
    FontHandle font(CreateFontIndirectW(&lf));
    FontHandle memoFont(CreateFontIndirectW(&lf));
    const int textHeight = FormTextHeight(font.Get());
    for (const ControlLayout& c : kControls) {
        HWND control = this->*c.field;
        LayoutRect r = ScaleToTextHeight(LayoutRect{c.left, c.top, c.width, c.height}, textHeight);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(control == Memo1 ? memoFont.Get() : font.Get()),
                     FALSE);
        SetWindowPos(control, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The controls use the new fonts: the old ones can go.
    font_.Reset(font.Release());
    memoFont_.Reset(memoFont.Release());
    SizeLabelToText(Label1);

    // The client area fits the controls exactly. Should the frame turn out
    // other than computed, the difference is made up once.
    const int clientWidth = ScaleToTextHeight(kClientWidth, textHeight);
    const int clientHeight = ScaleToTextHeight(kClientHeight, textHeight);
    SIZE size = FrameSize(clientWidth, clientHeight, dpi);
    SetWindowPos(Handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    if (GetClientRect(Handle(), &client) &&
        (client.right != clientWidth || client.bottom != clientHeight)) {
        size.cx += clientWidth - client.right;
        size.cy += clientHeight - client.bottom;
        SetWindowPos(Handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return size;
}

SIZE TForm1::WindowSizeForDpi(int dpi) {
    LOGFONTW lf = FormFont(dpi);
    FontHandle font(CreateFontIndirectW(&lf));
    const int textHeight = FormTextHeight(font.Get());
    return FrameSize(ScaleToTextHeight(kClientWidth, textHeight), ScaleToTextHeight(kClientHeight, textHeight), dpi);
}

void TForm1::Button1Click(HWND sender) {
    (void)sender;
    if (updating_) return;  // one run at a time
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(updating_);
    RunUpdateIn(*this);
    // The player asked to close meanwhile: now that the run stands (and
    // what it said has been seen), the window closes.
    if (closeAfterRun_) Close();
}

void TForm1::Button2Click(HWND sender) {
    (void)sender;
    if (updating_) return;  // no exit half-way through the update
    Close();
}

void TForm1::Button3Click(HWND sender) {
    (void)sender;
    if (updating_ || !IsWindowVisible(Button3)) return;
    std::optional<Path> chosen = PickFolder(Handle(), ToWide(PickerTitle()), browseFrom_);
    if (!chosen) return;
    Win32FileSystem files;
    PickedFolder judgement = JudgePickedFolder(*this, *chosen, programFolder_, files, manifest_.get());
    if (!judgement.accepted) {
        ShowNotice(RefusalText(judgement, *chosen), MB_ICONWARNING);
        return;
    }
    const Path picked = WithoutTrailingSeparator(*chosen);
    if (AppPath.empty() || !IsInsideFolder(picked, AppPath) || !IsInsideFolder(AppPath, picked)) {
        // Another folder than the one taken before: its lock instead.
        auto lock = std::make_unique<InstallLock>();
        if (!lock->Take(picked, Handle())) {
            TellAnotherIsOpen(picked);
            Close();
            return;
        }
        installLock_->Unmark();
        installLock_ = std::move(lock);
    }
    AppPath = picked;
    AppSource = InstallSource::kPicked;
    browseFrom_ = picked;
    InitText = configured_;
    SetStatus(InitText);
    SetUpdateEnabled(true);
    if (GetFocus() == Button3) SetFocus(Button1);
}

void TForm1::AppendReadme() {
    const DWORD began = GetTickCount();
    // What the player sees and has selected stays as it is.
    DWORD selStart = 0, selEnd = 0;
    SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    const LRESULT top = SendMessageW(Memo1, EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageW(Memo1, WM_SETREDRAW, FALSE, 0);
    do {
        const size_t end = ReadmePieceEnd(readme_, readmeShown_, kReadmePiece);
        const std::wstring piece = readme_.substr(readmeShown_, end - readmeShown_);
        const LRESULT length = SendMessageW(Memo1, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(Memo1, EM_SETSEL, static_cast<WPARAM>(length), length);
        SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
        readmeShown_ = end;
        // A few pieces at a time, so that the window keeps answering.
    } while (readmeShown_ < readme_.size() && GetTickCount() - began < 30);
    SendMessageW(Memo1, EM_SETSEL, selStart, selEnd);
    const LRESULT nowTop = SendMessageW(Memo1, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (nowTop != top) SendMessageW(Memo1, EM_LINESCROLL, 0, top - nowTop);
    SendMessageW(Memo1, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(Memo1, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    if (readmeShown_ < readme_.size()) return;
    KillTimer(Handle(), kReadmeTimer);
    readme_.clear();
    readme_.shrink_to_fit();
}

void TForm1::Close() {
    // Nothing is asked and nothing is saved: the main form always agrees
    // to close, and closing it ends the program.
    if (application_.MainForm() == Handle())
        application_.Terminate();
    else
        ShowWindow(Handle(), SW_HIDE);
}

void TForm1::SetStatus(const DisplayText& text) {
    status_ = text;
    std::wstring shown = ToWide(text);
    if (closeAfterRun_) shown += ToWide(DisplayText().Utf8("（終わりしだい閉じます）"));
    SetWindowTextW(Label1, shown.c_str());
    SizeLabelToText(Label1);
}

void TForm1::CloseWhenTheRunStands() {
    if (closeAfterRun_) return;
    closeAfterRun_ = true;
    SetStatus(status_);
}

void TForm1::SetProgressRange(int minimum, int maximum) {
    SendMessageW(ProgressBar1, PBM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
}

void TForm1::SetProgress(int position) {
    SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TForm1::SetUpdateEnabled(bool enabled) {
    bool hadFocus = GetFocus() == Button1;
    EnableWindow(Button1, enabled ? TRUE : FALSE);
    if (!enabled && hadFocus) SetFocus(Button2);
}

void TForm1::SetRunning(bool running) {
    if (running) {
        runFocus_ = GetFocus();
        // Disabling the focused button would leave the keyboard nowhere.
        if (runFocus_ == Button1 || runFocus_ == Button2) SetFocus(Handle());
        EnableWindow(Button1, FALSE);
        EnableWindow(Button2, FALSE);
        return;
    }
    EnableWindow(Button1, TRUE);
    EnableWindow(Button2, TRUE);
    if (GetFocus() == Handle() || !GetFocus()) {
        if (runFocus_ && IsWindow(runFocus_) && IsWindowEnabled(runFocus_) && GetActiveWindow() == Handle())
            SetFocus(runFocus_);
    }
    runFocus_ = nullptr;
}

void TForm1::FocusFirstControl() {
    for (HWND control : {Button1, Button3, Button2, Memo1}) {
        if (IsWindowVisible(control) && IsWindowEnabled(control)) {
            SetFocus(control);
            return;
        }
    }
}

void TForm1::Bound(HWND window) noexcept { window_.Reset(window); }

void TForm1::Unbound() noexcept { window_.Release(); }

LRESULT TForm1::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case IDC_UPDATE:
                Button1Click(Button1);
                return 0;
            case IDC_EXIT:
                Button2Click(Button2);
                return 0;
            case IDC_BROWSE:
                Button3Click(Button3);
                return 0;
            }
        }
        return 0;
    case WM_CLOSE:  // the close box, Alt+F4, the system menu, the taskbar
        if (updating_)
            CloseWhenTheRunStands();
        else
            Close();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(window, focus)) savedFocus_ = focus;
        } else if (!HIWORD(wParam)) {
            // Back to where the user was; the first time, the first control
            // in tab order that can take the focus.
            if (savedFocus_ && IsWindow(savedFocus_) && IsWindowEnabled(savedFocus_))
                SetFocus(savedFocus_);
            else
                FocusFirstControl();
        }
        return 0;
    case WM_NEXTDLGCTL: {
        // Tab in Memo1: the edit control asks its parent to move on.
        HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(window, GetFocus(), wParam != 0 ? TRUE : FALSE);
        if (next) SetFocus(next);
        return 0;
    }
    case DM_GETDEFID: {
        // Enter under the dialog keyboard interface presses the focused
        // button, as in the form framework; with the focus elsewhere (the
        // memo takes Enter itself) no button is the default.
        HWND focus = GetFocus();
        for (HWND button : {Button1, Button2, Button3})
            if (focus && focus == button && IsWindowEnabled(button))
                return MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kReadmeTimer) {
            if (!readme_.empty()) AppendReadme();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_.Get());
    case kWmGetDpiScaledSize:  // before WM_DPICHANGED: our own size at the new DPI
        *reinterpret_cast<SIZE*>(lParam) = WindowSizeForDpi(static_cast<int>(LOWORD(wParam)));
        return TRUE;
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI, or its DPI changed: laid out
        // again for it, where Windows suggests.
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        LayOut(static_cast<int>(HIWORD(wParam)));
        SetWindowPos(window, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tamsork
