#include "win32/update_files.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/name_case.h"
#include "core/path.h"
#include "core/sha256.h"
#include "core/staging.h"
#include "core/update_text.h"
#include "win32/copier.h"
#include "win32/elevation.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/holder.h"
#include "win32/install_key.h"
#include "win32/install_lock.h"
#include "win32/kept_removal.h"
#include "win32/staging_security.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

// Threads that write staged copies at once.
constexpr int kWriters = 4;
// Room kept free on a volume beyond what the run writes (file system
// overhead, the journal).
constexpr std::uint64_t kSpaceMargin = 1u << 20;

// The outcome of a failed call, by its error code. retry: the operation
// comes after the check said the file was free, so a hold is probably
// passing.
Outcome FromError(DWORD error, bool retry = false) {
    Outcome o;
    o.system = SystemMessage(error);
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        o.trouble = Trouble::kInUse;
        o.retry = retry;
        break;
    case ERROR_ACCESS_DENIED:
        o.trouble = Trouble::kNoRight;
        o.retry = retry;
        break;
    case ERROR_PATH_NOT_FOUND:
        o.trouble = Trouble::kNoFolder;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        o.trouble = Trouble::kDiskFull;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        o.trouble = Trouble::kTooLong;
        break;
    case kErrorNotTheNewFile:
        o.trouble = Trouble::kLinkedNew;
        o.system.clear();  // ours, which the system has no words for
        o.retry = false;
        break;
    case kErrorNotTheFile:
        o.trouble = Trouble::kLinkedFile;
        o.system.clear();
        o.retry = false;
        break;
    default:
        o.trouble = Trouble::kOther;
    }
    return o;
}

Outcome InUse(const Path& path, DWORD error) {
    Outcome o = FromError(error);
    o.trouble = Trouble::kInUse;
    o.program = ProgramsHolding(WidePath(path));
    return o;
}

// FlushFileBuffers of file on a thread of its own, keepAlive called every
// 20 ms meanwhile: a flush waits for the disk, which a busy one makes wait
// for seconds, and the window must answer all along. Here where no thread
// can be made or keepAlive is empty. False with the last error set.
bool FlushAside(HANDLE file, const KeepAlive& keepAlive) {
    struct Flush {
        HANDLE file;
        BOOL ok = FALSE;
        DWORD error = ERROR_SUCCESS;
        // A thread's start, in the system's calling convention (stdcall on
        // 32-bit Windows, which a lambda does not have).
        static DWORD WINAPI Run(LPVOID p) {
            Flush& f = *static_cast<Flush*>(p);
            f.ok = FlushFileBuffers(f.file);
            f.error = GetLastError();
            return 0;
        }
    } flush{file};
    FileHandle thread;
    if (keepAlive) {
        thread = FileHandle(CreateThread(
            nullptr, 0,
            &Flush::Run,
            &flush, 0, nullptr));
    }
    if (!thread.Valid()) return FlushFileBuffers(file) != FALSE;
    while (WaitForSingleObject(thread.Get(), 20) == WAIT_TIMEOUT) keepAlive();
    SetLastError(flush.error);
    return flush.ok != FALSE;
}

// True when a and b are two names of one file.
bool SameFile(const Path& a, const Path& b) {
    auto identify = [](const Path& path, BY_HANDLE_FILE_INFORMATION& info) {
        FileHandle file = OpenToIdentify(path);
        return file.Valid() && GetFileInformationByHandle(file.Get(), &info);
    };
    BY_HANDLE_FILE_INFORMATION x, y;
    return identify(a, x) && identify(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// Errors of CreateFile with CREATE_NEW that say the name is taken.
bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

std::wstring Upper(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// path as it is compared with another: without the \\?\ in front (and
// \\?\UNC\ as \\), without a final separator, upper case.
std::wstring Comparable(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\" + path.substr(7);
    else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return Upper(std::move(path));
}

// The final path of an open folder (each name in its long form, as the
// system gives it), Comparable; empty when the system can't tell.
std::wstring FinalPath(HANDLE folder) { return Comparable(FinalPathOf(folder)); }

// folder (a path of the program, ending with its separator or not) in the
// form FinalPath gives: full (no . or .. left), each name in its long form
// where the system has one (a short name like PROGRA~1 is one name with
// its long one), Comparable. The long form is asked of the path without
// \\?\ where it fits the classic limit (Wine keeps a short name after
// \\?\); where the system can't tell it (a folder above that may not be
// listed), the full path stands as it is.
std::wstring RegisteredPath(const Path& folder) {
    std::wstring wide = WidePath(folder);
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::wstring();
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    full.resize(n);
    const std::wstring plain = Comparable(full);
    if (plain.size() < MAX_PATH - 1) full = plain + L"\\";  // a drive's root keeps its separator
    n = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (n > 0) {
        std::wstring longer(n, L'\0');
        n = GetLongPathNameW(full.c_str(), longer.data(), n);
        if (n > 0 && n < longer.size()) full.assign(longer, 0, n);
    }
    return Comparable(std::move(full));
}

Outcome LinkFound() {
    Outcome o;
    o.trouble = Trouble::kLink;
    return o;
}

// The attributes a file put in place keeps of the one it replaces.
constexpr DWORD kCarried = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// path's attributes of kCarried; 0 when it has none or can't be asked.
DWORD CarriedOf(const Path& path) {
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kCarried;
}

// The outcome of a refused replacement of target (error): the system says
// access denied where someone holds the file without delete sharing, which
// is told as the hold it is.
Outcome ReplaceRefused(const Path& target, DWORD error) {
    if (error == ERROR_ACCESS_DENIED) {
        FileHandle probe = OpenToTakeName(target);
        const DWORD why = GetLastError();
        if (!probe.Valid() && (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION))
            return FromError(why, true);
    }
    return FromError(error, true);
}

bool MoveFileW2(const Path& from, const Path& to, DWORD flags) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), flags | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace

Win32UpdateFiles::Win32UpdateFiles()
    : serial_(static_cast<unsigned>(GetTickCount()) * 2654435761u ^ (GetCurrentProcessId() << 16)) {}

Win32UpdateFiles::~Win32UpdateFiles() = default;

Path Win32UpdateFiles::ProgramFolder() { return FolderOf(ModulePath()); }

bool Win32UpdateFiles::FileExists(const Path& path) { return ExistingFile(path); }

bool Win32UpdateFiles::ReadWholeFile(const Path& path, std::string& content) {
    const Place place = PlaceOf(path);
    return ReadWholeFileAt(path, content, &place);
}

namespace {

// path lies in folder (ending with its separator, or not), as the run
// composes both.
bool InFolder(const Path& path, const Path& folder) {
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

}  // namespace

Place Win32UpdateFiles::PlaceOf(const Path& path) {
    const Path update = ProgramFolder();
    if (InFolder(path, update)) {
        if (update != updateFolder_) {
            updateFolder_ = update;
            updateFinal_ = FolderFinalPath(update);
        }
        return Place{updateFinal_, true, kErrorNotTheNewFile};
    }
    if (!InFolder(path, root_) || rootFinal_.empty()) return Place{};
    std::wstring final = rootFinal_;
    for (size_t at = root_.size(); at < path.size();) {
        size_t end = path.find('\\', at);
        if (end == Path::npos) end = path.size();
        if (end > at) final += L"\\" + Utf8ToWide(path.substr(at, end - at));
        at = end + 1;
    }
    return Place{final, false, kErrorNotTheFile};
}

bool Win32UpdateFiles::FolderExists(const Path& folder) {
    DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32UpdateFiles::ListFolder(const Path& folder, std::vector<Path>& entries) {
    entries.clear();
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileW((WidePath(folder) + L"*").c_str(), &found));
    if (!search.Valid()) return false;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
        entries.push_back(folder + WideToUtf8(name) + (isFolder ? "\\" : ""));
    } while (FindNextFileW(search.Get(), &found));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

std::uint64_t Win32UpdateFiles::SizeOf(const Path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

static_assert(kCopyChunk <= kFileChunk, "a copy goes through one of the two chunks of Buffer");

char* Win32UpdateFiles::Buffer(int which) {
    if (!buffer_) buffer_.reset(new char[2 * static_cast<size_t>(kFileChunk)]);
    return buffer_.get() + which * static_cast<size_t>(kFileChunk);
}

bool Win32UpdateFiles::SameContent(const Path& a, const Path& b, const KeepAlive& keepAlive, bool& aOpened) {
    FileHandle fa = OpenToReadAt(a, PlaceOf(a));
    aOpened = fa.Valid();
    if (!fa.Valid()) return false;
    FileHandle fb = OpenToReadAt(b, PlaceOf(b));
    if (!fb.Valid()) return false;
    LARGE_INTEGER sa, sb;
    if (!GetFileSizeEx(fa.Get(), &sa) || !GetFileSizeEx(fb.Get(), &sb) || sa.QuadPart != sb.QuadPart) return false;
    char* ba = Buffer(0);
    char* bb = Buffer(1);
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFully(fa.Get(), ba, kFileChunk, na) || !ReadFully(fb.Get(), bb, kFileChunk, nb)) return false;
        if (na != nb || std::memcmp(ba, bb, na) != 0) return false;
        if (na < kFileChunk) return true;
        keepAlive();
    }
}

Outcome Win32UpdateFiles::CheckSource(const Path& source) {
    FileHandle in = OpenToReadAt(source, PlaceOf(source));
    if (in.Valid()) return {};
    Outcome o = FromError(GetLastError());
    if (o.trouble != Trouble::kTooLong && o.trouble != Trouble::kLinkedNew && o.trouble != Trouble::kLinkedFile)
        o.trouble = Trouble::kUnreadable;
    return o;
}

Outcome Win32UpdateFiles::CheckTarget(const Path& target, TargetPlan& plan) {
    plan = TargetPlan();
    const Path folder = FolderOf(target);
    if (!FolderExists(folder)) return FromError(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = WidePath(target);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool present = attributes != INVALID_FILE_ATTRIBUTES;
    if (!present) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return FromError(error);
    } else {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            Outcome o = FromError(ERROR_ACCESS_DENIED);
            o.trouble = Trouble::kIsFolder;
            return o;
        }
        // A read-only file can't be opened to write, but it can lose its
        // name (MoveAside renames it): asked so.
        FileHandle probe = OpenToFindHolder(target, (attributes & FILE_ATTRIBUTE_READONLY) != 0);
        if (!probe.Valid()) {
            DWORD error = GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return InUse(target, error);
            return FromError(error);
        }
        // A link to a file elsewhere, or a second name of one, is refused
        // before anything changes: what the run reads, writes or marks
        // must be the install's own file.
        if (!IsTheFileAt(probe.Get(), PlaceOf(target))) return FromError(GetLastError());
    }
    // Can a file be made beside it? Asked once per folder.
    auto known = madeBeside_.find(folder);
    if (known == madeBeside_.end()) {
        FileHandle made = CreateProbe(folder);
        known = madeBeside_.emplace(folder, made.Valid() ? ERROR_SUCCESS : GetLastError()).first;
    }
    const DWORD error = known->second;
    if (error == ERROR_SUCCESS) return {};
    if (present && (error == ERROR_ACCESS_DENIED || error == ERROR_FILENAME_EXCED_RANGE ||
                    error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)) {
        // Written over in place, a read-only file would have to lose its
        // mark before the update stands.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            Outcome o = FromError(ERROR_ACCESS_DENIED);
            o.trouble = Trouble::kReadOnly;
            return o;
        }
        // The file itself may be written (the probe above opened it so):
        // it is written over in place.
        plan.inPlace = true;
        plan.keptCopyFolder = staging_;
        return {};
    }
    return FromError(error);
}

Path Win32UpdateFiles::VolumeOf(const Path& folder) {
    auto known = volumes_.find(folder);
    if (known != volumes_.end()) return known->second;
    wchar_t volume[MAX_PATH + 1];
    Path name = folder;
    if (GetVolumePathNameW(WidePath(folder).c_str(), volume, static_cast<DWORD>(std::size(volume)))) {
        std::wstring v(volume);
        CharUpperBuffW(v.data(), static_cast<DWORD>(v.size()));
        name = WideToUtf8(v);
    }
    volumes_.emplace(folder, name);
    return name;
}

Outcome Win32UpdateFiles::CheckSpace(const Path& folder, std::uint64_t bytes) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(WidePath(folder).c_str(), &available, nullptr, nullptr)) return {};  // can't tell
    std::uint64_t needed = bytes + kSpaceMargin;
    if (needed <= available.QuadPart) return {};
    Outcome o = FromError(ERROR_DISK_FULL);
    o.shortBy = needed - available.QuadPart;
    return o;
}

Path Win32UpdateFiles::NextTempName(const Path& folder) {
    Path name = folder + RunFileName(serial_);
    serial_ = serial_ * 1103515245u + 12345u;  // a full period: no name twice
    return name;
}

Path Win32UpdateFiles::NewTempName(const Path& folder) {
    auto swept = remaining_.find(folder);
    for (;;) {
        Path path = NextTempName(folder);
        if (swept != remaining_.end() ? swept->second.count(path) == 0
                                      : GetFileAttributesW(WidePath(path).c_str()) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
}

FileHandle Win32UpdateFiles::CreateProbe(const Path& folder) {
    for (;;) {
        FileHandle file = CreateToProbe(NextTempName(folder));
        const DWORD error = GetLastError();
        if (file.Valid() || !NameTaken(error)) {
            SetLastError(error);
            return file;
        }
    }
}

Outcome Win32UpdateFiles::CopyToNew(const Path& source, const Path& dest, const KeepAlive& keepAlive) {
    FileHandle in = OpenToReadAt(source, PlaceOf(source));
    if (!in.Valid()) return FromError(GetLastError(), true);
    CopyWatch watch;
    watch.between = keepAlive;
    const DWORD error = CopyToNewFile(in.Get(), dest, Buffer(0), kCopyChunk, watch);
    return error == ERROR_SUCCESS ? Outcome{} : FromError(error);
}

Outcome Win32UpdateFiles::Stage(const Path& source, const Path& target, const KeepAlive& keepAlive,
                                Path& staged) {
    staged.clear();
    // Named here, made by a writer: no call of the copy on this thread.
    Outcome o;
    const Path folder = StagingSubFolder(o);
    if (folder.empty()) return o;
    const Path temp = NewTempName(folder);
    if (!writers_) writers_ = std::make_unique<StagingWriters>(kWriters);
    writers_->Add(source, temp, target, hashWrites_, PlaceOf(source));
    staged = temp;
    ++staged_;
    keepAlive();
    return {};
}

Outcome Win32UpdateFiles::StageUnlessSame(const Path& source, const Path& target, const KeepAlive& keepAlive,
                                          Path& staged) {
    staged.clear();
    Outcome o;
    const Path folder = StagingSubFolder(o);
    if (folder.empty()) return o;
    const Path temp = NewTempName(folder);
    if (!writers_) writers_ = std::make_unique<StagingWriters>(kWriters);
    writers_->AddUnlessSame(source, temp, target, hashWrites_, PlaceOf(source), PlaceOf(target));
    staged = temp;
    ++staged_;
    keepAlive();
    return {};
}

bool Win32UpdateFiles::StagedSame(const Path& target) { return writers_ && writers_->Same(target); }

Outcome Win32UpdateFiles::StageDelta(const Path& installed, const std::vector<DeltaSource>& deltas,
                                     const Path& target, const KeepAlive& keepAlive, Path& staged) {
    staged.clear();
    Outcome o;
    const Path folder = StagingSubFolder(o);
    if (folder.empty()) return o;
    const Path temp = NewTempName(folder);
    if (!writers_) writers_ = std::make_unique<StagingWriters>(kWriters);
    Place deltaPlace = deltas.empty() ? Place{} : PlaceOf(deltas.front().file);
    auto job = std::make_shared<DeltaStager>(installed, PlaceOf(installed), deltas, std::move(deltaPlace));
    deltas_[target] = job;
    writers_->Add(Path(), temp, target, hashWrites_, Place{}, job);
    staged = temp;
    ++staged_;
    keepAlive();
    return {};
}

DeltaApplied Win32UpdateFiles::DeltaOutcome(const Path& target) {
    auto found = deltas_.find(target);
    return found != deltas_.end() ? found->second->Applied() : DeltaApplied();
}

Outcome Win32UpdateFiles::FinishStaging(const KeepAlive& keepAlive, Path& failedTarget) {
    if (!writers_) return {};
    DWORD error = ERROR_SUCCESS;
    const bool written = writers_->Wait(keepAlive, error, failedTarget);
    for (auto& [dest, copy] : writers_->TakeHeld()) held_[dest] = std::move(copy);
    if (!written) return FromError(error);
    if (writers_->DataOnly() && writers_->TakeUnflushed() > 0) {
        // The disk's cache, once for every copy flushed of its data alone:
        // a flush of any file of the volume does it.
        FileHandle probe = CreateProbe(staging_);
        if (!probe.Valid() || !FlushFileBuffers(probe.Get())) return FromError(GetLastError());
    }
    return {};
}

std::uint64_t Win32UpdateFiles::BytesWritten(Path& writing) {
    writing.clear();
    return writers_ ? writers_->Progress(writing) : 0;
}

Outcome Win32UpdateFiles::RemoveKept(const Path& kept, const KeepAlive& keepAlive) {
    HeldKept held;
    if (auto h = keptHeld_.find(kept); h != keptHeld_.end()) {
        held = std::move(h->second);
        keptHeld_.erase(h);
    }
    const DWORD error = RemoveKeptFile(
        kept,
        [&] {
            keepAlive();
            return true;
        },
        PlaceOf(kept), std::move(held));
    keepAlive();
    return error == ERROR_SUCCESS ? Outcome{} : FromError(error, true);
}

void Win32UpdateFiles::FinishInBackground(const std::vector<Path>& kept) {
    held_.clear();  // every copy is in place by now
    std::vector<Path> folders(subFolders_.rbegin(), subFolders_.rend());
    if (!staging_.empty()) {
        // The lock is let go as a pin is, just before the staging folder.
        folders.push_back(staging_ + kLockFile);
        folders.push_back(staging_);
    }
    const std::wstring journal = staging_.empty() ? std::wstring() : JournalFile(kJournalFile);
    subFolders_.clear();
    nextSubFolder_ = 0;
    staged_ = 0;
    kept_ = 0;
    StartKeptRemoval(
        std::make_unique<KeptRemoval>(kept, std::move(keptHeld_), journal, std::move(folders), std::move(pins_)));
    keptHeld_.clear();
    keptFor_.clear();
    pins_.clear();
}

Path Win32UpdateFiles::StagingSubFolder(Outcome& o) { return SubFolder(static_cast<size_t>(staged_ / kFilesPerStagingFolder), o); }

Path Win32UpdateFiles::SubFolder(size_t k, Outcome& o) {
    // Never a folder of the current one: nothing is made before the staging
    // folder is open.
    if (staging_.empty()) {
        o = FromError(ERROR_PATH_NOT_FOUND);
        return Path();
    }
    while (subFolders_.size() <= k) {
        // Each one made new by the run: a name that is taken (a folder that
        // an earlier run left holding what is not ours, or one planted, a
        // link included) is passed over, never used.
        const std::string name = StagingSubFolderName(nextSubFolder_++);
        const Path folder = staging_ + name + "\\";
        if (!CreateDirectoryW(WidePath(folder).c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS && IsStagingSubFolderName(StagingSubFolderName(nextSubFolder_))) continue;
            o = FromError(error);
            return Path();
        }
        bool absent = false;
        o = PinOne(folder, Path(kStagingFolder) + "\\" + name, &absent);
        if (!o.Ok() || absent) {
            if (o.Ok()) o = FromError(ERROR_PATH_NOT_FOUND);
            return Path();
        }
        remaining_[folder].clear();  // new, and pinned: no name in it yet
        subFolders_.push_back(folder);
    }
    return subFolders_[k];
}

Path Win32UpdateFiles::KeptName(const Path&) {
    // In the sub-folders too, a few dozen names each: the names of a folder
    // of thousands cost more to make and to remove.
    Outcome o;
    Path folder = SubFolder(static_cast<size_t>(kept_ / kFilesPerStagingFolder), o);
    ++kept_;
    return NewTempName(folder.empty() ? staging_ : folder);
}

std::uint32_t Win32UpdateFiles::MarksOf(const Path& file) { return CarriedOf(file); }

Outcome Win32UpdateFiles::MoveAside(const Path& target, const Path& kept, bool inPlace) {
    keptFor_[target] = kept;  // held once target is replaced or removed (HoldKept)
    if (!inPlace) {
        // A second name for the file keeps it, and the staged copy then
        // replaces a name that exists. Where the file system has no such
        // names (FAT, some shares), the file is renamed; so is a read-only
        // file (a read-only name can't be replaced, and the original keeps
        // its mark untouched). The second name is made through the file's
        // own open for deletion (no test open before it): refused while
        // someone holds the file so that it can't lose its name, as the
        // replacement would be; and in the pinned folder of the kept name,
        // relative to its handle.
        const DWORD carried = CarriedOf(target);
        FileHandle file = OpenToTakeName(target);
        if (!file.Valid()) return FromError(GetLastError(), true);
        if (!(carried & FILE_ATTRIBUTE_READONLY)) {
            auto folder = pins_.find(FolderOf(kept));
            if (folder != pins_.end() &&
                LinkInFolder(file.Get(), folder->second.Get(), Utf8ToWide(kept.substr(FolderOf(kept).size()))))
                return {};
            if (folder == pins_.end() && CreateHardLinkW(WidePath(kept).c_str(), WidePath(target).c_str(), nullptr))
                return {};
        }
        file.Reset();
        if (MoveFileW2(target, kept, 0)) return {};
        return FromError(GetLastError(), true);
    }
    return CopyToNew(target, kept, [] {});
}

void Win32UpdateFiles::HoldKept(const Path& target) {
    auto found = keptFor_.find(target);
    if (found == keptFor_.end()) return;
    const Path kept = found->second;
    keptFor_.erase(found);
    FileHandle file = OpenToRemove(kept);
    // A read-only original keeps its mark until it goes (a rollback gives
    // it back with it): held without write access.
    if (!file.Valid() && GetLastError() == ERROR_ACCESS_DENIED) file = OpenMarkedToRemove(kept);
    std::uint64_t size = 0;
    if (file.Valid() && IsTheFileAt(file.Get(), PlaceOf(kept), true, &size)) keptHeld_[kept] = {std::move(file), size};
}

Outcome Win32UpdateFiles::PutInPlace(const Path& source, const Path& staged, const Path& target,
                                     std::uint32_t marks, const KeepAlive& keepAlive) {
    Outcome o = Put(source, staged, target, marks, keepAlive);
    if (o.Ok()) HoldKept(target);
    return o;
}

Outcome Win32UpdateFiles::Put(const Path& source, const Path& staged, const Path& target, std::uint32_t marks,
                              const KeepAlive& keepAlive) {
    if (!staged.empty()) {
        auto held = held_.find(staged);
        if (held != held_.end()) {
            // The copy as it was written, held since: its marks set and its
            // name given through that handle, in the pinned folder of target.
            if (marks != 0 && !SetMarksOf(held->second.Get(), marks)) return FromError(GetLastError(), true);
            auto folder = pins_.find(FolderOf(target));
            if (folder != pins_.end()) {
                if (RenameInFolder(held->second.Get(), folder->second.Get(),
                                   Utf8ToWide(target.substr(FolderOf(target).size())))) {
                    held_.erase(held);
                    return {};
                }
                if (GetLastError() != ERROR_INVALID_FUNCTION) return ReplaceRefused(target, GetLastError());
            }
            held_.erase(held);  // renamed by name below
        } else if (marks != 0) {
            // Through the copy's own handle, a copy of ours that is nothing
            // else's: never a mark set by name.
            FileHandle copy = OpenOursToMark(staged);
            if (!copy.Valid() || !IsTheFileAt(copy.Get(), PlaceOf(staged)) || !SetMarksOf(copy.Get(), marks))
                return FromError(GetLastError(), true);
        }
        if (MoveFileW2(staged, target, MOVEFILE_REPLACE_EXISTING)) return {};
        return ReplaceRefused(target, GetLastError());
    }
    FileHandle in = OpenToReadAt(source, PlaceOf(source));
    if (!in.Valid()) return FromError(GetLastError(), true);
    FileHandle out = OpenToWriteOverAt(target, PlaceOf(target));
    if (!out.Valid()) return FromError(GetLastError(), true);
    std::unique_ptr<Sha256> hash = hashWrites_ ? NewSha256() : nullptr;
    inPlaceHashes_.erase(target);
    CopyWatch watch;
    watch.hash = hash.get();
    watch.between = keepAlive;
    if (DWORD error = CopyOver(in.Get(), out.Get(), Buffer(0), kCopyChunk, watch); error != ERROR_SUCCESS) return FromError(error);
    if (hash) inPlaceHashes_[target] = hash->Hex();
    return {};
}

std::string Win32UpdateFiles::HashOf(const Path& path, const KeepAlive& keepAlive) {
    // Read as every installed file is: by handle, no link followed, only
    // where it is the file its path says.
    FileHandle in = OpenToReadAt(path, PlaceOf(path));
    std::unique_ptr<Sha256> hash = NewSha256();
    if (!in.Valid() || !hash) return std::string();
    char* chunk = Buffer(0);
    for (;;) {
        DWORD got = 0;
        if (!ReadFully(in.Get(), chunk, kFileChunk, got)) return std::string();
        hash->Add(chunk, got);
        if (got < kFileChunk) return hash->Hex();
        keepAlive();
    }
}

bool Win32UpdateFiles::IsOwnFile(const Path& path) {
    FileHandle file = OpenToAsk(path);
    // One that can't be opened to be asked is told as it is (missing,
    // unreadable): nothing of another's file is read so.
    return !file.Valid() || IsTheFileAt(file.Get(), PlaceOf(path));
}

void Win32UpdateFiles::HashWhatIsWritten() { hashWrites_ = true; }

void Win32UpdateFiles::HashLater(const Path& path) {
    if (!writers_) writers_ = std::make_unique<StagingWriters>(kWriters);
    writers_->AddRead(path, PlaceOf(path));
}

std::string Win32UpdateFiles::LaterHash(const Path& path, const KeepAlive& keepAlive) {
    bool read = false;
    std::string hash = writers_ ? writers_->ReadHash(path, read) : std::string();
    return read ? hash : HashOf(path, keepAlive);
}

std::string Win32UpdateFiles::WrittenHash(const Path& target) {
    auto found = inPlaceHashes_.find(target);
    if (found != inPlaceHashes_.end()) return found->second;
    return writers_ ? writers_->Hash(target) : std::string();
}

Outcome Win32UpdateFiles::Restore(const Path& kept, const Path& target) {
    keptFor_.erase(target);
    FileHandle held;
    if (auto h = keptHeld_.find(kept); h != keptHeld_.end()) {
        held = std::move(h->second.file);
        keptHeld_.erase(h);
    }
    if (kept.empty()) {
        if (RemoveOurs(target, PlaceOf(target))) return {};
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        return FromError(error, true);
    }
    if (!held.Valid() && GetFileAttributesW(WidePath(kept).c_str()) == INVALID_FILE_ATTRIBUTES) return {};  // never kept
    // Not yet replaced: target is the original still, kept only its second
    // name, which goes (or, where the file is held, the next run's sweep
    // takes it). A held original was replaced.
    if (!held.Valid() && SameFile(kept, target)) {
        DeleteFileW(WidePath(kept).c_str());
        return {};
    }
    // The file put in place may carry the original's read-only mark: the
    // original, with its own, goes back over it. The mark is taken off
    // through the file's handle, where it is the one the run put there.
    {
        FileHandle put = OpenOursToMark(target);
        if (put.Valid() && IsTheFileAt(put.Get(), PlaceOf(target))) ClearReadOnlyOf(put.Get());
    }
    // Held since the put: renamed back through that handle, in the pinned
    // folder of target; else (or where that fails) by its name.
    if (held.Valid()) {
        auto folder = pins_.find(FolderOf(target));
        if (folder != pins_.end() &&
            RenameInFolder(held.Get(), folder->second.Get(), Utf8ToWide(target.substr(FolderOf(target).size()))))
            return {};
        held.Reset();
    }
    if (MoveFileW2(kept, target, MOVEFILE_REPLACE_EXISTING)) return {};
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED || GetFileAttributesW(WidePath(target).c_str()) == INVALID_FILE_ATTRIBUTES)
        return FromError(error, true);
    // A folder that takes no new name: the copy goes back over target itself.
    Outcome o = PutInPlace(kept, Path(), target, 0, [] {});
    if (!o.Ok()) return o;
    return Remove(kept);
}

Outcome Win32UpdateFiles::Remove(const Path& path) {
    // A staged copy held since it was written goes through its handle; so
    // does a kept original held since its file was replaced (a read-only
    // one losing its mark first, through that handle).
    if (auto held = held_.find(path); held != held_.end()) {
        const bool gone = SetDeleteOnClose(held->second.Get(), true);
        held_.erase(held);
        if (gone) return {};
    }
    if (auto kept = keptHeld_.find(path); kept != keptHeld_.end()) {
        FileHandle file = std::move(kept->second.file);
        keptHeld_.erase(kept);
        if (SetDeleteOnClose(file.Get(), true) ||
            (GetLastError() == ERROR_ACCESS_DENIED && ClearReadOnlyOf(file.Get()) && SetDeleteOnClose(file.Get(), true)))
            return {};
    }
    if (RemoveOurs(path, PlaceOf(path))) {
        HoldKept(path);
        return {};
    }
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    return FromError(error, true);
}

Outcome Win32UpdateFiles::PinOne(const Path& folder, const Path& relative, bool* absent) {
    if (absent) *absent = false;
    if (pins_.count(folder)) return {};
    // While it is held, no one can open the folder to rename or remove it.
    FileHandle handle = OpenFolderToPin(folder);
    if (!handle.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            if (absent) *absent = true;
            return {};
        }
        return FromError(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.Get(), &info)) return FromError(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkFound();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return FromError(ERROR_DIRECTORY);
    // Where the system resolved a link that it does not call one (a link of
    // the file system below, under Wine), the final path tells.
    const std::wstring final = FinalPath(handle.Get());
    if (relative.empty()) {
        // The install folder must be where its registered path leads, by
        // the file system's rule for names: a link above it (a folder of
        // the path swapped for a junction) would take the whole run
        // elsewhere. One whose final path the system can't tell is refused.
        if (final.empty() || !SameName(WideToUtf8(final), WideToUtf8(RegisteredPath(folder)))) return LinkFound();
        rootFinal_ = final;
    } else if (!final.empty() && !rootFinal_.empty()) {
        std::wstring expected = rootFinal_ + L"\\" + Upper(Utf8ToWide(relative));
        if (final != expected) return LinkFound();
    }
    pins_.emplace(folder, std::move(handle));
    return {};
}

void Win32UpdateFiles::Unpin(const Path& folder) { pins_.erase(folder); }

Outcome Win32UpdateFiles::OpenStaging(const Path& install) {
    root_ = TargetPrefix(install, Path());
    staging_ = StagingFolderOf(install);
    bool absent = false;
    Outcome o = PinOne(root_, Path(), &absent);
    if (!o.Ok()) return o;
    if (absent) return FromError(ERROR_PATH_NOT_FOUND);
    // Elevated, made with a DACL of its own (win32/staging_security.h); one
    // that is there already is used only where the run could have made it.
    const std::wstring wide = WidePath(staging_);
    const bool elevated = RunsElevated();
    StagingFolderSecurity security(elevated);
    if (security.Failed()) return FromError(GetLastError());
    const bool made = CreateDirectoryW(wide.c_str(), security.Attributes()) != FALSE;
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) return FromError(GetLastError());
    // One there already, SYSTEM's or the Administrators', gets the DACL it
    // would be made with now (win32/staging_security.h), before it is pinned.
    if (!made && elevated)
        GiveTheRunsDacl(wide.substr(0, wide.size() - 1), rootFinal_ + L"\\" + Upper(Utf8ToWide(kStagingFolder)), security);
    o = PinOne(staging_, kStagingFolder, &absent);
    if (!o.Ok()) return o;
    if (absent) return FromError(ERROR_PATH_NOT_FOUND);
    if (!made && elevated && !OwnedByTheRun(wide.c_str())) {
        Unpin(staging_);  // nothing in it is read or written
        o = Outcome();
        o.trouble = Trouble::kOther;
        o.system = kStagingNotOurs;
        return o;
    }
    // One run per install: the lock, made through the pinned folder
    // (win32/install_lock.h), held with the pins.
    FileHandle lock;
    if (const DWORD error = TakeRunLock(pins_.at(staging_).Get(), lock); error != ERROR_SUCCESS) {
        Unpin(staging_);  // another run's: nothing in it is read or written
        o = FromError(error);
        if (error == ERROR_SHARING_VIOLATION) {
            o.trouble = Trouble::kOther;
            o.system = kRunLockHeld;
        }
        return o;
    }
    pins_.emplace(staging_ + kLockFile, std::move(lock));
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN))
        SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    return {};
}

Outcome Win32UpdateFiles::PinFolder(const Path& folder) {
    if (folder.size() < root_.size() || folder.compare(0, root_.size(), root_) != 0) return LinkFound();
    // Each folder from the install folder down, in turn.
    size_t at = root_.size();
    while (at < folder.size()) {
        size_t end = folder.find('\\', at);
        if (end == Path::npos) end = folder.size();
        bool absent = false;
        Outcome o = PinOne(folder.substr(0, end) + "\\", folder.substr(root_.size(), end - root_.size()), &absent);
        if (!o.Ok()) return o;
        if (absent) return {};
        at = end + 1;
    }
    return {};
}

Outcome Win32UpdateFiles::HoldFolder(const Path& folder) {
    Outcome o = PinFolder(folder);
    if (o.Ok() && !pins_.count(folder)) return FromError(ERROR_PATH_NOT_FOUND);
    return o;
}

Outcome Win32UpdateFiles::MakeFolder(const Path& folder) {
    if (!CreateDirectoryW(WidePath(folder).c_str(), nullptr)) return FromError(GetLastError());
    return PinFolder(folder);
}

Outcome Win32UpdateFiles::RemoveFolder(const Path& folder) {
    Unpin(folder);
    if (RemoveDirectoryW(WidePath(folder).c_str())) return {};
    const DWORD error = GetLastError();
    // Gone, or holding what another program put there: it stays.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIR_NOT_EMPTY) return {};
    return FromError(error, true);
}

void Win32UpdateFiles::CloseStaging() {
    held_.clear();
    keptHeld_.clear();
    keptFor_.clear();
    for (auto it = subFolders_.rbegin(); it != subFolders_.rend(); ++it) {
        Unpin(*it);
        RemoveDirectoryW(WidePath(*it).c_str());  // only where empty
    }
    subFolders_.clear();
    nextSubFolder_ = 0;
    staged_ = 0;
    kept_ = 0;
    if (!staging_.empty()) {
        Unpin(staging_ + kLockFile);  // the lock goes first: it is in the folder
        Unpin(staging_);
        RemoveDirectoryW(WidePath(staging_).c_str());  // not while a journal is in it
    }
    pins_.clear();
}

void Win32UpdateFiles::SweepFolder(const Path& folder) {
    const std::wstring wide = WidePath(folder);
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileW((wide + L"~tamsork-*.tmp").c_str(), &found));
    if (!search.Valid()) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) remaining_[folder];  // none there
        return;
    }
    std::set<Path> remaining;
    do {
        // The pattern also matches short names: only our exact form goes.
        // One that another copy is still writing is open without sharing and
        // stays. Whatever the pattern matched and stays is remembered. The
        // folder is pinned: the name is looked up in the folder listed.
        const Path name = WideToUtf8(found.cFileName);
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !IsRunFileName(name) || !RemoveOurs(folder + name, PlaceOf(folder + name)))
            remaining.insert(folder + name);
    } while (FindNextFileW(search.Get(), &found));
    if (GetLastError() == ERROR_NO_MORE_FILES) remaining_[folder] = std::move(remaining);
}

void Win32UpdateFiles::RemoveLeftovers(const Path& folder) {
    if (!pins_.count(folder)) return;  // only where the run holds the folder
    SweepFolder(folder);
    if (folder != staging_) return;
    // The staging folder's sub-folders of staged copies, each emptied of our
    // names and removed.
    std::vector<std::wstring> subs;
    {
        WIN32_FIND_DATAW found;
        FindHandle search(FindFirstFileW((WidePath(folder) + L"*").c_str(), &found));
        if (!search.Valid()) return;
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsStagingSubFolderName(WideToUtf8(found.cFileName)))
                subs.push_back(found.cFileName);
        } while (FindNextFileW(search.Get(), &found));
    }
    for (const std::wstring& name : subs) {
        const Path sub = folder + WideToUtf8(name) + "\\";
        bool absent = false;
        if (!PinOne(sub, Path(kStagingFolder) + "\\" + WideToUtf8(name), &absent).Ok() || absent) continue;
        SweepFolder(sub);
        Unpin(sub);
        RemoveDirectoryW(WidePath(sub).c_str());
    }
}

void Win32UpdateFiles::Wait(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

std::wstring Win32UpdateFiles::JournalFile(const char* name) const { return WidePath(staging_ + name); }

bool Win32UpdateFiles::ReadJournal(std::string& text) {
    if (!pins_.count(staging_)) return false;
    FileHandle file = OpenOursToRead(staging_ + kJournalFile);
    if (!file.Valid()) return false;
    std::string bytes;
    BY_HANDLE_FILE_INFORMATION info;
    // A link or a folder in its place is no journal of ours: read as empty,
    // which no run writes.
    if (GetFileInformationByHandle(file.Get(), &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        char* chunk = Buffer(0);
        DWORD got = 0;
        do {
            if (!ReadFully(file.Get(), chunk, kFileChunk, got)) return false;
            bytes.append(chunk, got);
        } while (got == kFileChunk);
    }
    text = std::move(bytes);
    return true;
}

Outcome Win32UpdateFiles::WriteJournal(const std::string& text, const KeepAlive& keepAlive) {
    if (!pins_.count(staging_)) return FromError(ERROR_PATH_NOT_FOUND);
    const std::wstring path = JournalFile(kJournalFile), temp = JournalFile(kJournalTemp);
    DeleteFileW(temp.c_str());  // left by a killed run; a link there goes itself
    {
        FileHandle out = CreateToWrite(staging_ + kJournalTemp);
        if (!out.Valid()) return FromError(GetLastError());
        if (!WriteFully(out.Get(), text.data(), static_cast<DWORD>(text.size())) || !FlushAside(out.Get(), keepAlive)) {
            DWORD error = GetLastError();
            out.Reset();
            DeleteFileW(temp.c_str());
            return FromError(error);
        }
    }
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    return FromError(error, true);
}

Outcome Win32UpdateFiles::RemoveJournal() {
    if (!pins_.count(staging_)) return {};
    if (DeleteFileW(JournalFile(kJournalFile).c_str())) return {};
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    return FromError(error, true);
}

std::string SystemMessage(DWORD error) {
    wchar_t text[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             static_cast<DWORD>(std::size(text)), nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
    if (n == 0) return "エラー " + std::to_string(error);
    return WideToUtf8(std::wstring_view(text, n));
}

}  // namespace tamsork
