// Drives the real tamsork.exe from outside, as a user would, through the
// window messages that Windows delivers between processes.
//
// A test prepares a TempFolder (the built tamsork.exe, init.ini, readme.txt
// and whatever else it needs), starts the tool in it with ToolProcess, waits
// for the main window or a message box, reads what the user would see and
// presses what the user would press. Everything waits with a timeout and
// kills the tool when it hangs, so a fault fails the test instead of the run.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsork::e2e {

// How long a wait may last before it counts as a fault, in milliseconds:
// generous, since on a loaded machine Wine may take many seconds to start a
// process or show a window. Every wait returns as soon as what it waits for
// holds, so only a fault costs the whole time.
constexpr DWORD kStartTimeout = 120000;
constexpr DWORD kExitTimeout = 120000;

// Text conversions for writing test files and comparing what is shown.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// The bytes of a text in code page 932 (Shift-JIS), as init.ini and
// readme.txt are written. Fails the test when a character has no such bytes.
std::string Sjis(std::string_view utf8);
// A text file as a publisher writes init.ini and readme.txt: the UTF-8 lines
// (ending with "\n") in Shift-JIS with CR LF line ends.
std::string IniFile(const std::string& utf8Lines);

// A Unix path (as CMake gives them) as the Windows path of Wine's Z: drive.
std::wstring FromUnixPath(std::string_view unixPath);

// The built tamsork.exe (TAMSORK_EXE_PATH), as a Windows path.
std::wstring ToolExe();

// A fresh folder under the temporary folder, removed with all its content
// when the object goes. A failing test prints what every folder that is
// still there holds (Listing), and what every tool that still runs shows.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing backslash.
    const std::wstring& Path() const { return path_; }
    // Path() + "\" + relative.
    std::wstring operator/(std::wstring_view relative) const;

    // Writes bytes to a file (relative to the folder), creating the folders
    // on the way. Returns the file's full path.
    std::wstring Write(std::wstring_view relative, std::string_view bytes) const;
    // The bytes of a file; nullopt when it can't be read. Read with every
    // sharing, so that reading never stops the tool from replacing it.
    std::optional<std::string> Read(std::wstring_view relative) const;
    bool Exists(std::wstring_view relative) const;
    // Creates a folder (and the folders on the way); returns its full path.
    std::wstring MakeFolder(std::wstring_view relative) const;
    // Copies the built tool into the folder under the given name.
    std::wstring CopyTool(std::wstring_view relative = L"tamsork.exe") const;

private:
    std::wstring path_;
};

// Holds a file open without any sharing, as another program might, until
// the object goes.
class LockedFile {
public:
    explicit LockedFile(const std::wstring& path);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    bool Locked() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The uninstall entry that an Inno Setup installer leaves for a game:
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<appId>_is1 in
// the 32-bit view, with "Inno Setup: App Path" (REG_SZ, the install folder
// without a trailing backslash). Removed with the key when the object goes.
class InnoSetupEntry {
public:
    InnoSetupEntry(const std::wstring& appId, const std::wstring& appPath);
    ~InnoSetupEntry();
    InnoSetupEntry(const InnoSetupEntry&) = delete;
    InnoSetupEntry& operator=(const InnoSetupEntry&) = delete;

    // The key's path under HKLM.
    const std::wstring& KeyPath() const { return keyPath_; }

private:
    std::wstring keyPath_;
};

// An application id no other test uses: "TamsorkE2E-<pid>-<n>".
std::wstring UniqueAppId();

// Lays out an update in folder as a publisher does: the built tool,
// init.ini (Shift-JIS) of [INIT] with a title, the text
// "アップデートを押してください" and APPNAME=appId, then the sections given
// ("[FILES]\nNAME1=a.dat\n..."), and a short readme.txt. The new files are
// the test's to write.
void WriteUpdate(const TempFolder& folder, const std::wstring& appId, const std::string& sections);

// One run of the tool.
class ToolProcess {
public:
    // Starts exe with no arguments in the working folder given. Fails the
    // test (and leaves Running() false) when it can't be started.
    ToolProcess(const std::wstring& exe, const std::wstring& workingFolder);
    // Kills the tool if it still runs.
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    DWORD Id() const { return info_.dwProcessId; }
    bool Running() const;

    // The visible top-level window of this process with the class given, or
    // null; WaitForWindow waits for it (null on timeout or when the tool
    // ended first).
    HWND FindWindowOfClass(const wchar_t* className) const;
    HWND WaitForWindow(const wchar_t* className, DWORD timeout = kStartTimeout) const;
    // The main window (class TForm1), ready: visible, with the focus set.
    HWND WaitForMainWindow(DWORD timeout = kStartTimeout) const;
    // A message box (dialog class #32770).
    HWND WaitForMessageBox(DWORD timeout = kStartTimeout) const;
    // Every top-level window of the process, visible or not.
    std::vector<HWND> TopLevelWindows() const;

    // Ends the tool at once, as the task manager would (TerminateProcess),
    // and waits until it is gone.
    void Kill();

    // Waits for the tool to end and returns its exit code; on timeout kills
    // it and returns nullopt.
    std::optional<DWORD> WaitForExit(DWORD timeout = kExitTimeout);

    // What the tool shows now: each of its visible top-level windows with
    // its class and caption, and every control's class, ID, text and
    // whether it is enabled. "(held)" while a Hold of it lasts.
    std::string Showing() const;

private:
    PROCESS_INFORMATION info_ = {};
};

// Presses アップデート in the tool's main window and waits for the box that
// comes of it (a backup question, a refusal); null, the test failed with
// what the status line says, when none comes.
HWND PressUpdateForBox(const ToolProcess& tool, HWND main);

// Catches a run while it puts files in place: presses アップデート, waits
// for the backup question, holds the installed file `held` without sharing,
// as a virus scanner might once the run has checked it, lets answer answer
// the question and waits until done() holds (a file that goes in before
// `held` is in place). The run then tries `held` again and again until the
// holder, returned, goes. Null when the test failed on the way.
std::unique_ptr<LockedFile> CatchPuttingInPlace(const ToolProcess& tool, HWND main, const std::wstring& held,
                                                const std::function<void(HWND question)>& answer,
                                                const std::function<bool()>& done);

// Holds every thread of a running tool still (SuspendThread), threads that
// it starts meanwhile included, until the object goes: whatever the tool was
// doing stays half-done while the test looks and acts, however fast the
// machine. The tool's windows don't answer meanwhile; what is posted to them
// waits in their queue.
class Hold {
public:
    explicit Hold(const ToolProcess& tool);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // False when the tool could not be held (it had ended, say).
    bool Held() const { return !threads_.empty(); }

private:
    DWORD processId_;
    std::vector<HANDLE> threads_;
};

// Calls visit for each file and folder below folder with its path relative
// to folder ("\" between parts) and what the search found of it; goes into
// a folder where visit returns true and the folder is no link.
using TreeVisitor = std::function<bool(const std::wstring& relative, const WIN32_FIND_DATAW& found)>;
void VisitTree(const std::wstring& folder, const TreeVisitor& visit);

// The names in folder (files and folders), sorted; none when it can't be
// listed. Listed, as VisitTree lists, through a handle that shares
// everything: looking never keeps the tool from removing what is listed, as
// a search handle (FindFirstFile) would keep a folder from going.
std::vector<std::wstring> Names(const std::wstring& folder);

// Every file and folder under folder by its path relative to folder ("\"
// between parts, a folder's ending with "\" and holding ""), each file with
// its bytes (read as TempFolder::Read reads, "(unreadable)" when it can't
// be). The files in the run's staging folder are listed unread: the tool
// removes them while it is open, and where a reader holds a removed file
// the folder it is in can't go.
std::map<std::wstring, std::string> Contents(const std::wstring& folder);

// Every file and folder under folder, one per line, relative to it, files
// with their size in bytes, sorted; at most limit lines.
std::string Listing(const std::wstring& folder, size_t limit = 60);

// What a window shows.
std::wstring Text(HWND window);        // WM_GETTEXT
std::wstring ClassName(HWND window);
SIZE ClientSize(HWND window);
// The window's rectangle relative to its parent's client area (for a
// top-level window: to the screen).
RECT RectInParent(HWND window);
// The descendant of top with the control ID given, or null.
HWND Control(HWND top, int id);
// The window that has the keyboard focus in top's thread, or null.
HWND Focus(HWND top);
// Polls done until it holds; false when timeout passed first.
bool WaitUntil(const std::function<bool()>& done, DWORD timeout = kStartTimeout);
// Waits until the tool has handled everything sent or posted to top so far.
void Sync(HWND top);

// What a user does.
// Presses the button: a click, as a mouse would give one (nothing happens
// when the button is disabled). Does not wait for what follows.
void Click(HWND button);
// Types keys into top's thread as the keyboard would (brings top to the
// foreground first); modifiers are held while vk is pressed.
void PressKey(HWND top, WORD vk, std::initializer_list<WORD> modifiers = {});
void PressTab(HWND top, bool shift = false);
// Types the keys into whatever window has the keyboard focus, without
// waiting for it to handle them (for a tool that a Hold keeps still).
void TypeKeys(WORD vk, std::initializer_list<WORD> modifiers = {});
void PressAltF4(HWND top);
// The close box: the system command that it sends.
void PressCloseBox(HWND top);

// A message box as the user sees it.
struct MessageBoxView {
    std::wstring caption;
    std::wstring text;
    std::wstring ownerText;   // text of the window that owns the box
    std::wstring ownerClass;
    std::vector<int> buttons;  // IDs of the visible buttons (IDOK, IDYES...)
    bool hasIcon = false;
};
MessageBoxView ReadMessageBox(HWND box);
// Presses the button with the ID given (IDOK, IDYES, IDNO, IDCANCEL).
void PressMessageBoxButton(HWND box, int id);

// The screen's DPI as the tool sees it. The test process is DPI aware
// (per monitor where Windows has that) from before the first test, so that
// it sees the tool's windows in real pixels, unscaled.
int ScreenDpi();
// The DPI the tests are meant to run at: TAMSORK_EXPECT_DPI, else 96.
int ExpectedDpi();
// "" at 96 DPI, else "-<dpi>dpi": for the names of screenshots.
std::wstring DpiSuffix();

// Saves a picture of what the screen shows (X's root window) as a PNG at a
// Windows path, cut to rect when given. Returns false when it could not.
bool SaveScreenshot(const std::wstring& pngPath, const RECT* rect = nullptr);
// The folder for pictures and other artifacts of the tests, in the build tree.
std::wstring ArtifactsFolder();

}  // namespace tamsork::e2e
