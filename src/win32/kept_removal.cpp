#include "win32/kept_removal.h"

#include <utility>

#include "win32/files.h"

namespace tamsork {
namespace {

// The tries of a file that is held for a moment (a virus scanner),
// kCutPause apart: about two seconds.
constexpr int kTries = 130;

DWORD Delete(const Path& path) {
    if (DeleteFileW(WidePath(path).c_str())) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
}

std::unique_ptr<KeptRemoval>& Current() {
    static std::unique_ptr<KeptRemoval> current;
    return current;
}

}  // namespace

DWORD RemoveKeptFile(const Path& kept, const std::function<bool()>& between) {
    // A read-only original loses its mark: it is ours now, to remove.
    ClearReadOnly(WidePath(kept));
    // Asked of the name first (an existing name costs little): most kept
    // originals are small and go at once.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(WidePath(kept).c_str(), GetFileExInfoStandard, &data) &&
        ((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) > kCutStep) {
        FileHandle file = OpenToCut(kept);
        BY_HANDLE_FILE_INFORMATION info;
        // Only a file that is nothing else's too: never cut through another name.
        if (file.Valid() && GetFileInformationByHandle(file.Get(), &info) && info.nNumberOfLinks == 1 &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            while (size > kCutStep) {
                size -= kCutStep;
                LARGE_INTEGER at;
                at.QuadPart = static_cast<LONGLONG>(size);
                if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) break;
                if (!between()) return ERROR_OPERATION_ABORTED;
            }
        }
    }
    return Delete(kept);
}

KeptRemoval::KeptRemoval(std::vector<Path> kept, std::wstring journal, std::vector<Path> folders,
                         std::map<Path, FileHandle> pins)
    : kept_(std::move(kept)), journal_(std::move(journal)), folders_(std::move(folders)), pins_(std::move(pins)) {
    thread_ = FileHandle(CreateThread(nullptr, 0, Main, this, 0, nullptr));
    if (!thread_.Valid()) Work();  // no thread: done here, as the run did before
}

KeptRemoval::~KeptRemoval() {
    if (thread_.Valid()) WaitForSingleObject(thread_.Get(), INFINITE);
}

bool KeptRemoval::WaitFor(DWORD milliseconds) const {
    return !thread_.Valid() || WaitForSingleObject(thread_.Get(), milliseconds) == WAIT_OBJECT_0;
}

DWORD WINAPI KeptRemoval::Main(LPVOID self) noexcept {
    static_cast<KeptRemoval*>(self)->Work();
    return 0;
}

void KeptRemoval::Work() noexcept {
    bool all = true;
    auto pause = [this] {
        Sleep(kCutPause);
        return !stop_.load();
    };
    for (const Path& kept : kept_) {
        if (stop_) return;  // the journal says done: the next run goes on
        DWORD error = RemoveKeptFile(kept, pause);
        for (int i = 1; i < kTries && (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) && pause();
             ++i)
            error = RemoveKeptFile(kept, pause);
        if (error == ERROR_OPERATION_ABORTED) return;
        all = all && error == ERROR_SUCCESS;
    }
    if (all && !journal_.empty()) DeleteFileW(journal_.c_str());
    for (const Path& folder : folders_) {
        pins_.erase(folder);
        RemoveDirectoryW(WidePath(folder).c_str());  // only where empty: not while the journal or the lock is in it
    }
    pins_.clear();
}

void StartKeptRemoval(std::unique_ptr<KeptRemoval> removal) {
    EndKeptRemoval(0);
    Current() = std::move(removal);
}

bool KeptRemovalFinished() { return !Current() || Current()->WaitFor(0); }

void EndKeptRemoval(DWORD milliseconds) {
    std::unique_ptr<KeptRemoval>& current = Current();
    if (!current) return;
    if (!current->WaitFor(milliseconds)) current->Stop();
    current.reset();
}

}  // namespace tamsork
