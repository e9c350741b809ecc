/*
 * Runs copy, compare and read jobs on a small pool of writer threads that all share one lock. Add,
 * AddUnlessSame and AddRead build a Job, and Queue or AddRead push it onto queue_ and wake a
 * writer. Work takes one job at a time, runs Copy or Read, and records the result through
 * Finished. Wait blocks until the queue is empty and no job is busy. The results stay in hashes_,
 * read_, same_ and held_ for the caller to collect after Wait. If no thread could be started, jobs
 * run on the caller's thread instead.
 */
#include "win32/staging_writers.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "win32/copier.h"
#include "win32/files.h"
#include "win32/player_token.h"

namespace tamsork {

StagingWriters::StagingWriters(int threads) {
    InitializeConditionVariable(&more_);
    InitializeConditionVariable(&idle_);
    dataOnly_ = CanFlushDataOnly();
    // There is one slot per requested thread, even when CreateThread fails for some. So there are
    // never fewer slots than running threads, and a thread taking a job always finds a free one.
    writing_.resize(static_cast<size_t>(threads > 0 ? threads : 0));
    for (int i = 0; i < threads; ++i) {
        HANDLE t = CreateThread(nullptr, 0, Main, this, 0, nullptr);
        if (t) threads_.push_back(t);
    }
}

// A worker returns only once queue_ is empty. So every job still queued runs before its thread is
// joined here.
StagingWriters::~StagingWriters() {
    {
        Held held(lock_);
        ending_ = true;
    }
    WakeAllConditionVariable(&more_);
    for (HANDLE t : threads_) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
}

void StagingWriters::Add(const Path& source, const Path& dest, const Path& target, bool hash, Place place,
                         std::shared_ptr<DeltaStager> delta) {
    Job job{source, dest, target, std::move(place), nullptr, nullptr, std::move(delta)};
    Queue(std::move(job), hash);
}

// hashes_ is a std::map, so the address of its entry stays valid while other targets are added.
// Re-queuing the same target clears the earlier hex, so Hash reports only the last hashed job.
void StagingWriters::Queue(Job job, bool hash) {
    if (hash) {
        job.hash = NewSha256();
        Held held(lock_);
        std::string& hex = hashes_[job.target];
        hex.clear();
        job.hex = &hex;
    }
    if (threads_.empty()) {  // no thread could be made: the copy is done here
        // Two chunks are needed because Equal compares the target using the second half.
        std::unique_ptr<char[]> chunk(new char[2 * static_cast<size_t>(kCopyChunk)]);
        DWORD error = Copy(job, chunk.get());
        Held held(lock_);
        Finished(job, error);
        return;
    }
    {
        Held held(lock_);
        queue_.push_back(std::move(job));
    }
    WakeConditionVariable(&more_);
}

// Wait sleeps in 20 ms slices and calls keepAlive outside the lock between them. It clears error_
// and failed_ before returning, so the next batch starts with no error.
bool StagingWriters::Wait(const KeepAlive& keepAlive, DWORD& error, Path& target) {
    for (;;) {
        {
            Held held(lock_);
            if (queue_.empty() && busy_ == 0) {
                error = error_;
                target = failed_;
                const bool ok = error_ == ERROR_SUCCESS;
                error_ = ERROR_SUCCESS;
                failed_.clear();
                return ok;
            }
            SleepConditionVariableCS(&idle_, lock_.Get(), 20);
        }
        keepAlive();
    }
}

void StagingWriters::AddUnlessSame(const Path& source, const Path& dest, const Path& target, bool hash, Place place,
                                   Place targetPlace) {
    {
        Held held(lock_);
        // Set before queuing, so Same stays false unless Equal later proves the bytes equal.
        same_[target] = false;
    }
    Job job{source, dest, target, std::move(place), nullptr, nullptr, nullptr, false, true, std::move(targetPlace)};
    Queue(std::move(job), hash);
}

bool StagingWriters::Same(const Path& target) {
    Held held(lock_);
    auto found = same_.find(target);
    return found != same_.end() && found->second;
}

// When the sizes differ, it returns without reading, so in is still at its start. A read that
// fails counts as unequal.
bool StagingWriters::Equal(const Job& job, HANDLE in, char* chunk, DWORD& error) noexcept {
    error = ERROR_SUCCESS;
    FileHandle old = OpenToReadAt(job.target, job.targetPlace);
    LARGE_INTEGER a, b;
    if (!old.Valid() || !GetFileSizeEx(in, &a) || !GetFileSizeEx(old.Get(), &b) || a.QuadPart != b.QuadPart)
        return false;  // nothing read yet
    char* other = chunk + kCopyChunk;
    bool equal = true;
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFully(in, chunk, kCopyChunk, na) || !ReadFully(old.Get(), other, kCopyChunk, nb) || na != nb ||
            std::memcmp(chunk, other, na) != 0) {
            equal = false;
            break;
        }
        // A short read means end of file. For example, a file of 2.5 chunks is read as full, full,
        // then half, and the loop stops.
        if (na < kCopyChunk) break;
    }
    if (equal) return true;
    LARGE_INTEGER start{};
    // After a partial comparison, in is rewound so Copy writes the source from byte 0.
    if (!SetFilePointerEx(in, start, nullptr, FILE_BEGIN)) error = GetLastError();
    return false;
}

void StagingWriters::AddRead(const Path& source, Place place) {
    Job job{source, Path(), Path(), std::move(place), NewSha256(), nullptr, nullptr, true};
    {
        Held held(lock_);
        std::string& hex = read_[source];
        hex.clear();
        job.hex = &hex;
    }
    if (threads_.empty()) {
        std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
        Read(job, chunk.get());
        return;
    }
    {
        Held held(lock_);
        queue_.push_back(std::move(job));
    }
    WakeConditionVariable(&more_);
}

std::string StagingWriters::ReadHash(const Path& source, bool& read) {
    Held held(lock_);
    auto found = read_.find(source);
    read = found != read_.end();
    return read ? found->second : std::string();
}

// Any failure to open or read returns success and leaves the hex empty; that is how a read job
// reports a file it cannot read.
DWORD StagingWriters::Read(const Job& job, char* chunk) noexcept {
    FileHandle in = OpenToReadAt(job.source, job.place);
    if (!in.Valid() || !job.hash) return ERROR_SUCCESS;
    for (;;) {
        DWORD got = 0;
        if (!ReadFully(in.Get(), chunk, kCopyChunk, got)) return ERROR_SUCCESS;
        job.hash->Add(chunk, got);
        if (got < kCopyChunk) break;
    }
    TakeHash(job);  // one that can't be stored stays empty: read as unreadable
    return ERROR_SUCCESS;
}

std::string StagingWriters::Hash(const Path& target) {
    Held held(lock_);
    auto found = hashes_.find(target);
    return found != hashes_.end() ? found->second : std::string();
}

int StagingWriters::TakeUnflushed() {
    Held held(lock_);
    int n = unflushed_;
    unflushed_ = 0;
    return n;
}

std::map<Path, FileHandle> StagingWriters::TakeHeld() {
    Held held(lock_);
    return std::move(held_);
}

// The oldest job is the one with the smallest order, that is, the earliest started_ value among
// the occupied slots.
std::uint64_t StagingWriters::Progress(Path& writing) {
    Held held(lock_);
    const Writing* oldest = nullptr;
    for (const Writing& w : writing_)
        if (w.target && (!oldest || w.order < oldest->order)) oldest = &w;
    writing = oldest ? *oldest->target : Path();
    return written_.load();
}

DWORD WINAPI StagingWriters::Main(LPVOID self) noexcept {
    // Each writer thread takes on the run's token itself, because a new thread does not use the
    // token its creator's thread works with.
    RunThreadToken rights("writer");  // the run's rights, on this thread too
    static_cast<StagingWriters*>(self)->Work();
    return 0;
}

void StagingWriters::Work() noexcept {
    // The allocation is nothrow, so if it fails this thread fails each job it takes with
    // ERROR_NOT_ENOUGH_MEMORY.
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[2 * static_cast<size_t>(kCopyChunk)]);
    for (;;) {
        Job job;
        Writing* slot = nullptr;
        {
            Held held(lock_);
            while (queue_.empty() && !ending_) SleepConditionVariableCS(&more_, lock_.Get(), INFINITE);
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            // A slot of its own: as many as threads, so one is free. A job
            // that only reads writes nothing to show.
            for (Writing& w : writing_)
                if (!w.target && !slot && !job.readOnly) slot = &w;
            if (slot) *slot = {started_, &job.target};
            ++started_;
        }
        DWORD error = !chunk ? ERROR_NOT_ENOUGH_MEMORY : job.readOnly ? Read(job, chunk.get()) : Copy(job, chunk.get());
        Held held(lock_);
        // The slot points at job.target. It is cleared before Finished, which may move the target
        // out, so Progress never reads a moved-from path.
        if (slot) *slot = Writing{};
        Finished(job, error);
        --busy_;
        // Wakes all waiters, so Wait checks the idle condition again after every job.
        WakeAllConditionVariable(&idle_);
    }
}

void StagingWriters::Finished(Job& job, DWORD error) noexcept {
    // Only the first failure since the last Wait is kept; later errors are dropped.
    if (error != ERROR_SUCCESS && error_ == ERROR_SUCCESS) {
        error_ = error;
        failed_ = std::move(job.target);  // moved: nothing to allocate here
    }
    if (error == ERROR_SUCCESS && dataOnly_) ++unflushed_;
}

DWORD StagingWriters::TakeHash(const Job& job) noexcept {
    if (!job.hex) return ERROR_SUCCESS;
    // The comparison with what the copy must hold is the run's
    // (UpdateFiles::WrittenHash): a hash that can't be taken stays empty.
    try {
        // The hex is built outside the lock. Only the swap into the shared map entry is done under
        // it, because Hash and ReadHash read that map.
        std::string hex = job.hash ? job.hash->Hex() : std::string();
        Held held(lock_);
        job.hex->swap(hex);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_SUCCESS;
}

DWORD StagingWriters::Copy(const Job& job, char* chunk) noexcept {
    FileHandle in;
    // A delta job makes dest itself, so its source is never opened here.
    if (!job.delta) {
        in = OpenToReadAt(job.source, job.place);
        if (!in.Valid()) return GetLastError();
        if (job.compare) {
            DWORD error = ERROR_SUCCESS;
            if (Equal(job, in.Get(), chunk, error)) {
                Held held(lock_);
                same_[job.target] = true;
                return ERROR_SUCCESS;
            }
            if (error != ERROR_SUCCESS) return error;
        }
    }
    CopyWatch watch;
    watch.hash = job.hash.get();
    watch.written = &written_;
    watch.dataOnly = dataOnly_;
    try {
        // Assigning the lambda to the callback may allocate, so a throw is turned into an error
        // code; the method is noexcept.
        watch.allWritten = [this, &job] { return TakeHash(job); };
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    FileHandle copy;
    const DWORD error = job.delta ? job.delta->Stage(job.dest, watch, &copy)
                                  : CopyToNewFile(in.Get(), job.dest, chunk, kCopyChunk, watch, &copy);
    if (error != ERROR_SUCCESS) return error;
    // A delta that applied nothing leaves copy invalid, so nothing goes into held_.
    if (!copy.Valid()) return ERROR_SUCCESS;  // no delta applied: no copy to hold
    try {
        Held held(lock_);
        held_[job.dest] = std::move(copy);
    } catch (...) {
        SetDeleteOnClose(copy.Get(), true);  // not held: it goes, as a failed copy does
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_SUCCESS;
}

}  // namespace tamsork
