#include "win32/kept_removal.h"

#include <utility>

#include "win32/files.h"
#include "win32/player_token.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

// The tries of a file that is held for a moment (a virus scanner),
// kHeldPause apart: about two seconds.
constexpr int kTries = 130;
constexpr DWORD kHeldPause = 15;

bool Gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::unique_ptr<KeptRemoval>& Current() {
    static std::unique_ptr<KeptRemoval> current;
    return current;
}

}  // namespace

DWORD RemoveKeptFile(const Path& kept, const std::function<bool()>& between, const Place& place, HeldKept held) {
    FileHandle file = std::move(held.file);
    std::uint64_t size = held.size;
    DWORD links = 1;  // a held one was checked to have one name
    if (!file.Valid()) {
        file = OpenToRemove(kept);
        // A read-only original loses its mark: it is ours now, to remove. The
        // mark goes through the file's handle, where the file is the one kept.
        if (!file.Valid() && GetLastError() == ERROR_ACCESS_DENIED) {
            FileHandle marked = OpenOursToMark(kept);
            if (!marked.Valid()) return Gone(GetLastError()) ? ERROR_SUCCESS : GetLastError();
            if (!IsTheFileAt(marked.Get(), place)) return GetLastError();
            if (ClearReadOnlyOf(marked.Get())) {
                marked.Reset();
                file = OpenToRemove(kept);
            } else {
                SetLastError(ERROR_ACCESS_DENIED);
            }
        }
        if (!file.Valid()) return Gone(GetLastError()) ? ERROR_SUCCESS : GetLastError();
        // Never another's file through a link planted at the kept name:
        // under Wine, removing through a link removes what it leads to. A
        // second name (a kept name that is still the installed file's)
        // only loses that name below, never its bytes.
        if (!IsTheFileAt(file.Get(), place, false, &size, &links)) return GetLastError();
    }
    // Only a file that is nothing else's too is cut: never through another
    // name, nor through a link (which IsTheFileAt refused).
    if (size > kCutStep && links == 1) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        while (size > kCutStep) {
            size -= kCutStep;
            LARGE_INTEGER at, start, end;
            at.QuadPart = static_cast<LONGLONG>(size);
            QueryPerformanceCounter(&start);
            if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) break;
            QueryPerformanceCounter(&end);
            // As long again for the others as the step held the server.
            Sleep(static_cast<DWORD>((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart) + 1);
            if (!between()) return ERROR_OPERATION_ABORTED;
        }
    }
    if (SetDeleteOnClose(file.Get(), true)) return ERROR_SUCCESS;
    // Where the system opened a read-only file for writing all the same
    // (Wine, for an administrator), it refuses the removal here.
    if (GetLastError() == ERROR_ACCESS_DENIED && IsTheFileAt(file.Get(), place) && ClearReadOnlyOf(file.Get()) &&
        SetDeleteOnClose(file.Get(), true))
        return ERROR_SUCCESS;
    return GetLastError();
}

KeptRemoval::KeptRemoval(std::vector<Path> kept, std::map<Path, HeldKept> held, std::wstring journal,
                         std::vector<Path> folders, std::map<Path, FileHandle> pins)
    : kept_(std::move(kept)),
      held_(std::move(held)),
      journal_(std::move(journal)),
      folders_(std::move(folders)),
      pins_(std::move(pins)) {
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
    RunThreadToken rights("kept removal");  // the run's rights, on this thread too
    static_cast<KeptRemoval*>(self)->Work();
    return 0;
}

void KeptRemoval::Work() noexcept {
    bool all = true;
    auto step = [this] { return !stop_.load(); };
    auto pause = [this] {
        Sleep(kHeldPause);
        return !stop_.load();
    };
    for (const Path& kept : kept_) {
        if (stop_) return;  // the journal says done: the next run goes on
        // Not held: where its pinned folder says it is.
        Place place;
        const Path folder = FolderOf(kept);
        if (auto pin = pins_.find(folder); pin != pins_.end()) {
            place.final = FinalPathOf(pin->second.Get());
            if (!place.final.empty()) place.final += L"\\" + Utf8ToWide(kept.substr(folder.size()));
        }
        HeldKept held;
        if (auto h = held_.find(kept); h != held_.end()) held = std::move(h->second);
        DWORD error = RemoveKeptFile(kept, step, place, std::move(held));
        for (int i = 1; i < kTries && (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) && pause();
             ++i)
            error = RemoveKeptFile(kept, step, place);
        if (error == ERROR_OPERATION_ABORTED) return;
        all = all && error == ERROR_SUCCESS;
    }
    // A journal that another program has open for a moment (a virus
    // scanner, a listing) is tried again, as a held file is: else it would
    // stay, saying done, with nothing left to remove.
    if (all && !journal_.empty()) {
        for (int i = 0; !DeleteFileW(journal_.c_str()) && i + 1 < kTries; ++i) {
            const DWORD error = GetLastError();
            if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || !pause()) break;
        }
    }
    for (const Path& folder : folders_) {
        pins_.erase(folder);
        // Only where empty: not while the journal or the lock is in it. A
        // folder that another program has open for a moment (a listing of
        // it, a virus scanner) is tried again, as a held file is.
        const std::wstring wide = WidePath(folder);
        for (int i = 0; !RemoveDirectoryW(wide.c_str()) && i + 1 < kTries; ++i) {
            const DWORD error = GetLastError();
            if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || !pause()) break;
        }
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
