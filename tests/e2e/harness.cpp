/*
 * Supports end-to-end tests that run the tool under Wine. It makes temporary folders and the
 * uninstall registry entries the tool reads, starts and watches the tool's process, finds and
 * reads its windows and message boxes, sends clicks and keys, and takes screenshots. Each
 * TempFolder and ToolProcess registers itself in one shared Alive record guarded by a mutex. A
 * gtest listener uses that record on a test's first failure to print what every running tool shows
 * and what every folder holds. Hold suspends a tool's threads and marks its process as held, so
 * the report sends no messages to its frozen windows. Waits poll with short pauses up to a
 * deadline, and Sync lets a window finish its posted messages before the test reads it.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "../folder_link.h"  // UnixPathOf
#include "core/staging.h"
#include "win32/resource.h"
#include "win32/widetext.h"

namespace tamsork::e2e {
namespace {

// How long a window may take to answer a message: as long as any wait, not
// "hung" after a few seconds, since a loaded machine may keep the tool's
// thread from running that long.
constexpr UINT kMessageTimeout = kStartTimeout;

// The bytes of a file, read with every sharing; nullopt when it can't be.
std::optional<std::string> ReadShared(const std::wstring& path);

// Blocks only the calling thread; the tool runs on in its own process.
void Pause(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// What is alive now, for the report of a failing test.
struct Alive {
    // Guards all three sets; the failure report reads them while tests on other threads may add or
    // remove entries.
    std::mutex lock;
    std::set<const tamsork::e2e::TempFolder*> folders;
    std::set<const tamsork::e2e::ToolProcess*> tools;
    // Processes whose threads a Hold has suspended, keyed by process ID, so Showing leaves them
    // alone.
    std::set<DWORD> held;  // process IDs
};

// Built on first use, so the record exists whenever a folder or tool registers, even from another
// static object's initialization.
Alive& Living() {
    static Alive alive;
    return alive;
}

// Creates folder and any missing parents. When the first CreateDirectoryW fails for a reason other
// than the folder already existing, the parent is made first and the folder is tried again. For
// example, with Z:\a missing, "Z:\a\b" recurses on "Z:\a", creates it, then creates "Z:\a\b".
// Errors at the end are not reported, so callers find out when they use the folder.
void MakeFolders(const std::wstring& folder) {
    if (folder.empty() || CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
    size_t cut = folder.find_last_of(L'\\');
    // A backslash at index 2 or before is the drive root, as in "Z:\", so the recursion stops
    // there.
    if (cut == std::wstring::npos || cut < 3) return;
    MakeFolders(folder.substr(0, cut));
    CreateDirectoryW(folder.c_str(), nullptr);
}

// Calls each with what a search would find of every entry of folder (not
// "." and ".."), read through a handle of the folder that shares
// everything, so that the tool may remove or rename the folder and what is
// in it meanwhile. False when the folder can't be opened.
bool ListFolder(const std::wstring& folder, const std::function<void(const WIN32_FIND_DATAW&)>& each) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory rather than a file.
    HANDLE handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // A vector of LONGLONG gives the 8-byte alignment that FILE_ID_BOTH_DIR_INFO records need,
    // which a char buffer would not promise.
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));  // aligned as the entries must be
    // The first call uses the restart class to begin at the folder's first entry, and later calls
    // continue from where the last one stopped. The loop ends on the first failing call, which is
    // how the end of the listing shows, so other errors end it the same way.
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
         GetFileInformationByHandleEx(handle, kind, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)));
         kind = FileIdBothDirectoryInfo) {
        const char* at = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            // FileNameLength counts bytes and the name has no terminator, so the length gives the
            // character count.
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            // cFileName holds MAX_PATH characters including its terminator, so longer names are
            // left out rather than cut.
            if (name != L"." && name != L".." && name.size() < MAX_PATH) {
                WIN32_FIND_DATAW found = {};
                found.dwFileAttributes = entry->FileAttributes;
                // Each LARGE_INTEGER time is split into the low and high halves of a FILETIME.
                found.ftCreationTime = {entry->CreationTime.LowPart, static_cast<DWORD>(entry->CreationTime.HighPart)};
                found.ftLastAccessTime = {entry->LastAccessTime.LowPart,
                                          static_cast<DWORD>(entry->LastAccessTime.HighPart)};
                found.ftLastWriteTime = {entry->LastWriteTime.LowPart, static_cast<DWORD>(entry->LastWriteTime.HighPart)};
                found.nFileSizeHigh = static_cast<DWORD>(entry->EndOfFile.HighPart);
                found.nFileSizeLow = entry->EndOfFile.LowPart;
                // For a reparse point, the directory record carries the reparse tag in EaSize, and
                // a find search reports that tag in dwReserved0.
                if (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) found.dwReserved0 = entry->EaSize;  // the tag
                // No terminator is copied; the zero-filled struct supplies it, since the name is
                // shorter than MAX_PATH.
                name.copy(found.cFileName, name.size());
                each(found);
            }
            // A zero offset marks the last record this call put in the buffer.
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    CloseHandle(handle);
    return true;
}

// Collects the entries first, so the listing handle is closed before anything in the folder is
// deleted. Files lose their read-only attribute before DeleteFileW. Failures are ignored, and the
// folder itself goes last.
void RemoveTree(const std::wstring& folder) {
    std::vector<WIN32_FIND_DATAW> entries;
    ListFolder(folder, [&](const WIN32_FIND_DATAW& found) { entries.push_back(found); });
    for (const WIN32_FIND_DATAW& found : entries) {
        const std::wstring path = folder + L"\\" + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveTree(path);
        } else {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    RemoveDirectoryW(folder.c_str());
}

// The filter CollectTopLevel applies while EnumWindows walks the top-level windows.
struct Search {
    DWORD processId;
    const wchar_t* className;  // null: any
    bool visibleOnly;
    std::vector<HWND> found;
};

// Always returns TRUE, so every top-level window is checked and all matches are gathered.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != s->processId) return TRUE;
    if (s->visibleOnly && !IsWindowVisible(window)) return TRUE;
    if (s->className && ClassName(window) != s->className) return TRUE;
    s->found.push_back(window);
    return TRUE;
}

struct ChildSearch {
    int id;
    HWND found;
};

// Returning FALSE stops the walk at the first control with the ID. EnumChildWindows also goes into
// nested children, so the ID is found at any depth.
BOOL CALLBACK FindChildById(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<ChildSearch*>(param);
    if (GetDlgCtrlID(window) == s->id) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectChildren(HWND window, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// SendInput takes a non-const array, hence the copy.
void SendKeys(const std::vector<INPUT>& inputs) {
    std::vector<INPUT> copy = inputs;
    SendInput(static_cast<UINT>(copy.size()), copy.data(), sizeof(INPUT));
}

// The scan code is filled in from the virtual key, so a program that reads scan codes also sees
// the key that was meant.
INPUT Key(WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

}  // namespace

std::wstring Wide(std::string_view utf8) { return Utf8ToWide(utf8); }
std::string Utf8(std::wstring_view wide) { return WideToUtf8(wide); }

// Converts to Shift-JIS in two passes: the first asks for the size and the second converts.
// WC_NO_BEST_FIT_CHARS turns a character without an exact mapping into the default character and
// sets lossy, instead of picking a look-alike. That case adds a non-fatal test failure but still
// returns the bytes. Empty input returns at once, because a zero-length conversion fails.
std::string Sjis(std::string_view utf8) {
    std::wstring wide = Wide(utf8);
    if (wide.empty()) return std::string();
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, &lossy);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        &lossy);
    EXPECT_FALSE(lossy) << "not all of \"" << utf8 << "\" is in code page 932";
    return out;
}

// Each "\n" becomes "\r\n" before the conversion, so "a\nb" is written as "a\r\nb". An "\r\n"
// already in the text would become "\r\r\n".
std::string IniFile(const std::string& utf8Lines) {
    std::string crlf;
    for (char c : utf8Lines) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return Sjis(crlf);
}

// An absolute Unix path is put on drive Z: with backslashes, for example "/tmp/x" becomes
// "Z:\tmp\x". Any other path is returned unchanged.
std::wstring FromUnixPath(std::string_view unixPath) {
    std::wstring path = Wide(unixPath);
    if (!path.empty() && path[0] == L'/') {
        for (wchar_t& c : path)
            if (c == L'/') c = L'\\';
        path = L"Z:" + path;
    }
    return path;
}

std::wstring ToolExe() { return FromUnixPath(TAMSORK_EXE_PATH); }

// Creates the folder on every call, so a caller can write a screenshot into it at once.
std::wstring ArtifactsFolder() {
    std::wstring folder = FromUnixPath(TAMSORK_ARTIFACTS_DIR);
    MakeFolders(folder);
    return folder;
}

// TempFolder

TempFolder::TempFolder() {
    // One counter for all TempFolders of the process. Together with the process ID it keeps names
    // apart across test processes running at the same time.
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    // GetTempPathW ends its result with a backslash, which is dropped so the join below adds
    // exactly one.
    GetTempPathW(MAX_PATH, temp);
    std::wstring base = temp;
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    for (;;) {
        path_ = base + L"\\tamsork-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++);
        if (CreateDirectoryW(path_.c_str(), nullptr)) break;
        // A name left behind by an earlier process with the same ID is skipped by taking the next
        // counter value. Any other error gives up, leaving path_ naming a folder that does not
        // exist.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "can't create " << Utf8(path_);
            break;
        }
    }
    // Registers even when creation failed, so a failure report still names the path.
    std::lock_guard<std::mutex> guard(Living().lock);
    Living().folders.insert(this);
}

TempFolder::~TempFolder() {
    {
        std::lock_guard<std::mutex> guard(Living().lock);
        // Stops appearing in failure reports before its tree is removed.
        Living().folders.erase(this);
    }
    RemoveTree(path_);
}

// Joins with a single backslash and does no checks, so an empty relative path gives a trailing
// backslash.
std::wstring TempFolder::operator/(std::wstring_view relative) const { return path_ + L"\\" + std::wstring(relative); }

std::wstring TempFolder::Write(std::wstring_view relative, std::string_view bytes) const {
    std::wstring path = *this / relative;
    MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    // CREATE_ALWAYS replaces any existing file. Share mode 0 keeps everyone else out while the
    // bytes go in.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "can't write " << Utf8(path);
        return path;
    }
    DWORD written = 0;
    // Empty content skips WriteFile, so written stays 0 and the check below passes.
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write is a non-fatal failure, and the path is returned in every case.
    EXPECT_EQ(written, bytes.size()) << Utf8(path);
    return path;
}

std::optional<std::string> TempFolder::Read(std::wstring_view relative) const { return ReadShared(*this / relative); }

namespace {

// Opens with every sharing flag, so a file the tool has open, or is renaming or deleting, can
// still be read. Returns nullopt when the file is missing or can't be opened.
std::optional<std::string> ReadShared(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    return content;
}

}  // namespace

bool TempFolder::Exists(std::wstring_view relative) const {
    // True for folders as well as files.
    return GetFileAttributesW((*this / relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring TempFolder::MakeFolder(std::wstring_view relative) const {
    std::wstring path = *this / relative;
    MakeFolders(path);
    return path;
}

std::wstring TempFolder::CopyTool(std::wstring_view relative) const {
    std::wstring target = *this / relative;
    MakeFolders(target.substr(0, target.find_last_of(L'\\')));
    // FALSE as the last argument lets the copy overwrite an existing file.
    EXPECT_TRUE(CopyFileW(ToolExe().c_str(), target.c_str(), FALSE))
        << "can't copy " << Utf8(ToolExe()) << " to " << Utf8(target);
    return target;
}

// LockedFile

LockedFile::LockedFile(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // Share mode 0 makes every other open of the file fail while this handle lives. OPEN_EXISTING
    // means the file must already exist.
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "can't lock " << Utf8(path);
}

LockedFile::~LockedFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// InnoSetupEntry

InnoSetupEntry::InnoSetupEntry(const std::wstring& appId, const std::wstring& appPath)
    : keyPath_(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + appId + L"_is1") {
    HKEY key = nullptr;
    // KEY_WOW64_32KEY writes into the 32-bit view of HKLM, which on 64-bit Windows lies under
    // WOW6432Node.
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        ADD_FAILURE() << "can't create the uninstall key " << Utf8(keyPath_) << " (error " << rc << ")";
        return;
    }
    // The byte count includes the terminating null, as REG_SZ data should.
    rc = RegSetValueExW(key, L"Inno Setup: App Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(appPath.c_str()),
                        static_cast<DWORD>((appPath.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    EXPECT_EQ(rc, ERROR_SUCCESS);
}

// Runs even when the constructor could not create the key, and then simply fails. It removes the
// key and its values only.
InnoSetupEntry::~InnoSetupEntry() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, keyPath_.c_str(), KEY_WOW64_32KEY, 0); }

// Gives IDs such as "TamsorkE2E-1234-0", then "TamsorkE2E-1234-1" in the same process, so parallel
// test processes never share an uninstall key.
std::wstring UniqueAppId() {
    static std::atomic<int> counter{0};
    return L"TamsorkE2E-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
}

// The caller's sections begin on the line after APPNAME, usually with "[FILES]", and they go
// through IniFile like the rest.
void WriteUpdate(const TempFolder& folder, const std::wstring& appId, const std::string& sections) {
    folder.CopyTool();
    folder.Write(L"init.ini", IniFile("[INIT]\nTITLE=デモゲーム アップデート\nTEXT=アップデートを押してください\nAPPNAME=" +
                                      Utf8(appId) + "\n" + sections));
    folder.Write(L"readme.txt", Sjis("デモゲームの更新です。\n"));
}

// ToolProcess

ToolProcess::ToolProcess(const std::wstring& exe, const std::wstring& workingFolder) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // The quotes keep a path with spaces, such as "更新 é 한 𠮷", as one argument. The buffer must be
    // writable, because CreateProcessW may change it.
    std::wstring commandLine = L"\"" + exe + L"\"";
    // On a busy machine Wine now and then fails to start a process at all
    // (ERROR_INTERNAL_ERROR): that start is tried again, and said so. Any
    // other refusal fails the test at once.
    for (int tries = 1;; ++tries) {
        // No handles are inherited. The tool's current folder is set to workingFolder.
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           workingFolder.c_str(), &startup, &info_))
            break;
        const DWORD error = GetLastError();
        // A failed start leaves info_ empty, so Running is false and WaitForExit returns nullopt.
        info_ = {};
        // At most three starts in all, 500 ms apart.
        if (error == ERROR_INTERNAL_ERROR && tries < 3) {
            std::cout << "note: Wine could not start " << Utf8(exe) << " (error " << error << "); trying again\n";
            Pause(500);
            continue;
        }
        ADD_FAILURE() << "can't start " << Utf8(exe) << " (error " << error << ")";
        break;
    }
    std::lock_guard<std::mutex> guard(Living().lock);
    Living().tools.insert(this);
}

ToolProcess::~ToolProcess() {
    {
        std::lock_guard<std::mutex> guard(Living().lock);
        Living().tools.erase(this);
    }
    // A tool still running when the test ends is killed, with a wait of up to kExitTimeout for it
    // to go.
    if (Running()) {
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, kExitTimeout);
    }
    if (info_.hThread) CloseHandle(info_.hThread);
    if (info_.hProcess) CloseHandle(info_.hProcess);
}

void ToolProcess::Kill() {
    if (!Running()) return;
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, kExitTimeout);
}

// A zero-timeout wait that only looks; false when the process never started.
bool ToolProcess::Running() const {
    return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

std::vector<HWND> ToolProcess::TopLevelWindows() const {
    Search s{Id(), nullptr, false, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Only visible windows count. The first one EnumWindows gives is returned, which is the topmost in
// z-order.
HWND ToolProcess::FindWindowOfClass(const wchar_t* className) const {
    Search s{Id(), className, true, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&s));
    return s.found.empty() ? nullptr : s.found.front();
}

// Polls every 50 ms. It gives up at the deadline, or as soon as the process has ended. The
// unsigned tick difference stays right when GetTickCount wraps.
HWND ToolProcess::WaitForWindow(const wchar_t* className, DWORD timeout) const {
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND w = FindWindowOfClass(className)) return w;
        if (!Running() || GetTickCount() - start > timeout) return nullptr;
        Pause(50);
    }
}

HWND ToolProcess::WaitForMainWindow(DWORD timeout) const {
    DWORD start = GetTickCount();
    // TForm1 is the class of the tool's main window.
    HWND main = WaitForWindow(L"TForm1", timeout);
    if (!main) return nullptr;
    // Ready once activated: the first activation gives a control the focus.
    while (!Focus(main) && GetTickCount() - start < timeout) Pause(50);
    Sync(main);
    return main;
}

HWND ToolProcess::WaitForMessageBox(DWORD timeout) const {
    // #32770 is the dialog class that message boxes use.
    HWND box = WaitForWindow(L"#32770", timeout);
    if (box) Sync(box);
    return box;
}

std::optional<DWORD> ToolProcess::WaitForExit(DWORD timeout) {
    if (!info_.hProcess) return std::nullopt;
    // On timeout the tool is killed and nullopt is returned, so a test comparing the result with
    // 0u fails.
    if (WaitForSingleObject(info_.hProcess, timeout) != WAIT_OBJECT_0) {
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, kExitTimeout);
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

HWND PressUpdateForBox(const ToolProcess& tool, HWND main) {
    Click(Control(main, IDC_UPDATE));
    HWND box = tool.WaitForMessageBox();
    // The status text goes into the failure to show how far the run got.
    if (!box) ADD_FAILURE() << "no box after アップデート; status: " << Utf8(Text(Control(main, IDC_STATUS)));
    return box;
}

// The held file is locked only after the question is up and before it is answered, so the tool
// meets the lock when it puts files in place. The lock is returned for the caller to keep. On any
// failure nullptr comes back and the lock is released.
std::unique_ptr<LockedFile> CatchPuttingInPlace(const ToolProcess& tool, HWND main, const std::wstring& held,
                                                const std::function<void(HWND question)>& answer,
                                                const std::function<bool()>& done) {
    HWND question = PressUpdateForBox(tool, main);
    if (!question) return nullptr;
    auto scanner = std::make_unique<LockedFile>(held);
    if (!scanner->Locked()) return nullptr;
    answer(question);
    // answer may use ASSERT, which only leaves the lambda, so a fatal failure is checked for here.
    if (testing::Test::HasFatalFailure()) return nullptr;
    if (!WaitUntil(done)) {
        ADD_FAILURE() << "the run did not come to putting files in place; status: "
                      << Utf8(Text(Control(main, IDC_STATUS)));
        return nullptr;
    }
    return scanner;
}

// Looking

std::wstring Text(HWND window) {
    // The length is asked for first, and one more character is allowed for WM_GETTEXT's
    // terminator. The result is cut to what was actually copied. A window that gives no answer
    // within kMessageTimeout yields "<no answer>".
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kMessageTimeout, &length))
        return L"<no answer>";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                        kMessageTimeout, &copied);
    text.resize(static_cast<size_t>(copied));
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    // Class names longer than 255 characters are cut.
    GetClassNameW(window, name, 256);
    return name;
}

SIZE ClientSize(HWND window) {
    RECT rc = {};
    GetClientRect(window, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// GetWindowRect gives screen coordinates. A child window's rectangle is mapped into its parent's
// client coordinates by treating the RECT as two POINTs, while a top-level window's stays on the
// screen.
RECT RectInParent(HWND window) {
    RECT rc = {};
    GetWindowRect(window, &rc);
    if (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// Null when no descendant of top has the ID.
HWND Control(HWND top, int id) {
    ChildSearch s{id, nullptr};
    EnumChildWindows(top, FindChildById, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Reads the focus of top's GUI thread; null when nothing has focus or the call fails.
HWND Focus(HWND top) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// done is checked before any sleep, so it returns at once when already true. It polls every 20 ms
// and returns false at the deadline without a last check.
bool WaitUntil(const std::function<bool()>& done, DWORD timeout) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeout) return false;
        Sleep(20);
    }
    return true;
}

void Sync(HWND top) {
    // Sent messages come before posted ones, so ask twice with a pause: what
    // was posted before has been handled by the second answer.
    DWORD_PTR result;
    for (int i = 0; i < 2; ++i) {
        // Each round waits up to kMessageTimeout for an answer, and the result itself is ignored.
        SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_NORMAL, kMessageTimeout, &result);
        Pause(100);
    }
}

// Doing

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// Modifiers go down in order and up in reverse. For {VK_SHIFT} with VK_TAB the order is Shift
// down, Tab down, Tab up, Shift up. Input goes to whatever window has keyboard focus.
void TypeKeys(WORD vk, std::initializer_list<WORD> modifiers) {
    std::vector<INPUT> inputs;
    for (WORD m : modifiers) inputs.push_back(Key(m, false));
    inputs.push_back(Key(vk, false));
    inputs.push_back(Key(vk, true));
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) inputs.push_back(Key(*it, true));
    SendKeys(inputs);
}

// top is brought to the front and synced before typing, so the keys reach it. The sync after
// typing is skipped when the key closed the window, as Alt+F4 can.
void PressKey(HWND top, WORD vk, std::initializer_list<WORD> modifiers) {
    SetForegroundWindow(top);
    Sync(top);
    TypeKeys(vk, modifiers);
    if (IsWindow(top)) Sync(top);
}

void PressTab(HWND top, bool shift) {
    if (shift)
        PressKey(top, VK_TAB, {VK_SHIFT});
    else
        PressKey(top, VK_TAB);
}

void PressAltF4(HWND top) { PressKey(top, VK_F4, {VK_MENU}); }

// Posts the same close command the title bar's close box sends, and does not wait for it.
void PressCloseBox(HWND top) { PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0); }

MessageBoxView ReadMessageBox(HWND box) {
    MessageBoxView view;
    view.caption = Text(box);
    if (HWND text = GetDlgItem(box, 0xFFFF)) view.text = Text(text);
    // The owner is the window the box belongs to, usually the tool's main window.
    if (HWND owner = GetWindow(box, GW_OWNER)) {
        view.ownerText = Text(owner);
        view.ownerClass = ClassName(owner);
    }
    std::vector<HWND> children;
    EnumChildWindows(box, CollectChildren, reinterpret_cast<LPARAM>(&children));
    // Only visible children count. Button IDs are kept in enumeration order, and the icon is found
    // as a static control with the SS_ICON style. Class names are compared without regard to case.
    for (HWND child : children) {
        if (!IsWindowVisible(child)) continue;
        std::wstring cls = ClassName(child);
        LONG style = GetWindowLongW(child, GWL_STYLE);
        if (_wcsicmp(cls.c_str(), L"Button") == 0) view.buttons.push_back(GetDlgCtrlID(child));
        if (_wcsicmp(cls.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) view.hasIcon = true;
    }
    return view;
}

void PressMessageBoxButton(HWND box, int id) {
    // Posts the notice the button itself would send its dialog, with the button's handle, and does
    // not wait for the box to close.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// The picture is taken by ImageMagick's import from the X root window and written under a
// temporary name. mv then gives it its final name, so the file appears only when complete, which
// the wait at the end relies on.
bool SaveScreenshot(const std::wstring& pngPath, const RECT* rect) {
    std::string target = test::UnixPathOf(pngPath);
    if (target.empty()) return false;
    std::string partial = target + ".part.png";
    std::string crop;
    if (rect) {
        // Geometry WxH+X+Y in screen pixels; +repage drops the crop offset from the saved picture.
        crop = " -crop " + std::to_string(rect->right - rect->left) + "x" + std::to_string(rect->bottom - rect->top) +
               "+" + std::to_string(rect->left) + "+" + std::to_string(rect->top) + " +repage";
    }
    // An old picture of the same name is removed first, so the wait below can't mistake it for the
    // new one.
    DeleteFileW(pngPath.c_str());
    // Wine starts Unix programs as they are; X's own picture of the screen.
    std::wstring command = Wide("/bin/sh -c \"import -window root" + crop + " '" + partial + "' && mv '" + partial +
                                "' '" + target + "'\"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The handle of a Unix process tells nothing: wait for the picture.
    return WaitUntil([&] { return GetFileAttributesW(pngPath.c_str()) != INVALID_FILE_ATTRIBUTES; });
}


// Holding and reporting

namespace {

// WM_GETTEXT with a short wait: for a report, a window that doesn't answer
// soon is said to.
std::wstring TextForReport(HWND window) {
    DWORD_PTR length = 0;
    // The one-second wait and SMTO_ABORTIFHUNG keep a report from stalling on a window that is
    // busy or hung.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) return L"<no answer>";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        1000, &copied);
    text.resize(static_cast<size_t>(copied));
    return text;
}

// visit returns whether to go into a folder. Only real folders are entered, never reparse points,
// so links are not followed. Paths passed on are relative to the starting folder and joined with
// backslashes.
void VisitBelow(const std::wstring& folder, const std::wstring& relative, const TreeVisitor& visit) {
    ListFolder(folder, [&](const WIN32_FIND_DATAW& found) {
        const std::wstring name = found.cFileName;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        const bool folderNoLink = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                  !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (visit(path, found) && folderNoLink) VisitBelow(folder + L"\\" + name, path, visit);
    });
}

// Suspends the threads of process that are not in held yet; false when it
// found none to add.
bool SuspendNewThreads(DWORD process, std::vector<HANDLE>& held, std::set<DWORD>& ids) {
    // The snapshot lists threads of every process, and only those of process are taken. ids stops
    // a thread from being suspended twice. A thread that can't be opened or suspended is not
    // recorded, so a later look tries it again.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    bool added = false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || ids.count(entry.th32ThreadID)) continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
            CloseHandle(thread);
            continue;
        }
        ids.insert(entry.th32ThreadID);
        held.push_back(thread);
        added = true;
    }
    CloseHandle(snapshot);
    return added;
}

// On every failing test, once: what each tool that runs shows and what each
// folder of the test holds, so that the log alone tells what happened.
class ReportOnFailure : public testing::EmptyTestEventListener {
    // Resets the flag, so each test reports at most once.
    void OnTestStart(const testing::TestInfo&) override { reported_ = false; }
    // Called for every result of a test; only the first failure builds a report. The windows are
    // read while the lock is held, with timeouts on each message.
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || reported_) return;
        reported_ = true;
        std::ostringstream out;
        {
            std::lock_guard<std::mutex> guard(Living().lock);
            for (const ToolProcess* tool : Living().tools)
                if (tool->Running()) out << "The tool (process " << tool->Id() << ") shows:\n" << tool->Showing();
            for (const TempFolder* folder : Living().folders)
                out << Utf8(folder->Path()) << " holds:\n" << Listing(folder->Path());
        }
        std::cout << out.str() << std::flush;
    }
    bool reported_ = false;
};

// Registers the listener while statics are set up, before any test runs; gtest owns and deletes
// it.
const bool reportOnFailure = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ReportOnFailure);
    return true;
}();

}  // namespace

void VisitTree(const std::wstring& folder, const TreeVisitor& visit) { VisitBelow(folder, L"", visit); }

// Only the folder's own entries, sorted, with no walk into sub-folders.
std::vector<std::wstring> Names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    ListFolder(folder, [&](const WIN32_FIND_DATAW& found) { names.push_back(found.cFileName); });
    std::sort(names.begin(), names.end());
    return names;
}

// Folders get keys ending in a backslash and empty contents. Files under the run's staging folder
// at the top level are not read. A file that can't be opened is recorded as "(unreadable)".
std::map<std::wstring, std::string> Contents(const std::wstring& folder) {
    const std::wstring staging = Wide(kStagingFolder) + L"\\";
    std::map<std::wstring, std::string> contents;
    VisitTree(folder, [&](const std::wstring& path, const WIN32_FIND_DATAW& found) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            contents[path + L"\\"] = "";
            return true;
        }
        // The prefix test on the relative path matches only the staging folder at the tree's top.
        if (path.rfind(staging, 0) == 0) {
            contents[path] = "(the run's, unread)";
            return false;
        }
        const std::optional<std::string> bytes = ReadShared(folder + L"\\" + path);
        contents[path] = bytes.value_or("(unreadable)");
        return false;
    });
    return contents;
}

std::string Listing(const std::wstring& folder, size_t limit) {
    (void)reportOnFailure;
    std::vector<std::string> lines;
    VisitTree(folder, [&](const std::wstring& path, const WIN32_FIND_DATAW& found) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines.push_back(Utf8(path) + "\\");
            return true;
        }
        // The 64-bit size is rebuilt from its two halves.
        const std::uint64_t size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        lines.push_back(Utf8(path) + " (" + std::to_string(size) + ")");
        return false;
    });
    std::sort(lines.begin(), lines.end());
    std::string out;
    // Prints at most limit lines, then a count of the rest; with limit 3 and 5 entries it prints 3
    // lines and "... 2 more".
    for (size_t i = 0; i < lines.size() && i < limit; ++i) out += "  " + lines[i] + "\n";
    if (lines.size() > limit) out += "  ... " + std::to_string(lines.size() - limit) + " more\n";
    if (lines.empty()) out += "  (nothing)\n";
    return out;
}

std::string ToolProcess::Showing() const {
    // A held process can't answer messages, so nothing is sent to its windows.
    if (Living().held.count(Id())) return "  (held: its windows can't answer now)\n";
    std::string out;
    for (HWND top : TopLevelWindows()) {
        if (!IsWindowVisible(top)) continue;
        out += "  window " + Utf8(ClassName(top)) + " \"" + Utf8(TextForReport(top)) + "\"" +
               (IsWindowEnabled(top) ? "" : " (disabled)") + "\n";
        std::vector<HWND> children;
        EnumChildWindows(top, CollectChildren, reinterpret_cast<LPARAM>(&children));
        for (HWND child : children) {
            if (!IsWindowVisible(child)) continue;
            std::string text = Utf8(TextForReport(child));
            // Long control text is cut to its first 2000 bytes.
            if (text.size() > 2000) text = text.substr(0, 2000) + "...";
            out += "    " + Utf8(ClassName(child)) + " " + std::to_string(GetDlgCtrlID(child)) + " \"" + text + "\"" +
                   (IsWindowEnabled(child) ? "" : " (disabled)") + "\n";
        }
    }
    if (out.empty()) out = "  (no visible window)\n";
    return out;
}

// Each pass suspends threads not yet held, and passes go on while the tool runs and a pass still
// finds a new one. The process counts as held from then on.
Hold::Hold(const ToolProcess& tool) : processId_(tool.Id()) {
    std::set<DWORD> ids;
    // A thread may start while the others are being held: look again until
    // a look finds none that isn't held.
    while (tool.Running() && SuspendNewThreads(processId_, threads_, ids)) {
    }
    // No thread held means the test fails, since nothing of the tool is frozen.
    EXPECT_FALSE(threads_.empty()) << "the tool could not be held";
    std::lock_guard<std::mutex> guard(Living().lock);
    Living().held.insert(processId_);
}

Hold::~Hold() {
    {
        std::lock_guard<std::mutex> guard(Living().lock);
        // The process stops counting as held before its threads are resumed and their handles
        // closed, in the order they were suspended.
        Living().held.erase(processId_);
    }
    for (HANDLE thread : threads_) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
}

namespace {

// Before any test: per-monitor aware (v2 where Windows has it, as the tool
// declares), else aware of the system's DPI.
const bool dpiAware = [] {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    // Looked up at run time, because older Windows lacks the function. The cast through void (*)()
    // turns the FARPROC into the right pointer type.
    auto set = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (set && set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) return true;  // PER_MONITOR_AWARE_V2
    // Used when the per-monitor call is missing or refused.
    return SetProcessDPIAware() != FALSE;
}();

}  // namespace

int ScreenDpi() {
    (void)dpiAware;
    HDC dc = GetDC(nullptr);
    // The screen's DPI from its device context; it matches the monitor's real setting only because
    // the process was made DPI aware.
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

int ExpectedDpi() {
    wchar_t value[16] = {};
    // GetEnvironmentVariableW returns the needed size when the buffer is too small, so a value of
    // 16 or more characters is ignored like a missing one. Those cases give 96, and a value that
    // is not a number gives 0.
    DWORD n = GetEnvironmentVariableW(L"TAMSORK_EXPECT_DPI", value, 16);
    return n > 0 && n < 16 ? _wtoi(value) : 96;
}

std::wstring DpiSuffix() {
    int dpi = ScreenDpi();
    // For example 144 gives "-144dpi" and 96 gives an empty suffix.
    return dpi == 96 ? std::wstring() : L"-" + std::to_wstring(dpi) + L"dpi";
}

}  // namespace tamsork::e2e
