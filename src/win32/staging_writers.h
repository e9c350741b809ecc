// The threads that write and flush the staged copies, a few at once.
//
// Under Wine each FlushFileBuffers is one fsync, and fsyncs that run at the
// same time share the file system's journal commits, as a real disk keeps
// busy with several writes in flight (robocopy /MT). Each job copies its
// source into its new file (created by the caller, marked for deletion on
// close), gives it the source's last-write time, flushes it and takes the
// mark back; a job that fails leaves the mark, so its file goes when it is
// closed. Where the system has NtFlushBuffersFileEx (looked up at run time;
// Wine 8 has none), a job flushes the file's data alone, without the disk's
// cache: FlushDiskCache then flushes the cache once for them all.
// Progress: the bytes written into staged copies so far and the target of
// the oldest copy still being written (Progress), for the window's bar.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/update.h"
#include "win32/handles.h"

namespace tamsork {

class StagingWriters {
public:
    explicit StagingWriters(int threads);
    // Waits for every job, then ends the threads.
    ~StagingWriters();
    StagingWriters(const StagingWriters&) = delete;
    StagingWriters& operator=(const StagingWriters&) = delete;

    // Queues a copy of in into out (at dest) for target. Throws
    // std::bad_alloc when it can't be held.
    void Add(FileHandle in, FileHandle out, const Path& dest, const Path& target);
    // Waits until every queued job is done, calling keepAlive now and then.
    // False when one failed: its error and target (the first to fail).
    bool Wait(const KeepAlive& keepAlive, DWORD& error, Path& target);
    // True when jobs flush a file's data alone (the disk's cache is left
    // to FlushDiskCache).
    bool DataOnly() const { return dataOnly_ != nullptr; }
    // Jobs flushed of their data alone since the last call.
    int TakeUnflushed();
    // Bytes written by every job so far (those of a failed one included),
    // and into writing the target of the oldest job being written now
    // (empty when none is).
    std::uint64_t Progress(Path& writing);

private:
    struct Job {
        FileHandle in, out;
        Path dest, target;
    };
    // A job being written: its place in the queue's order and its target,
    // which lives in the writing thread's job meanwhile.
    struct Writing {
        std::uint64_t order = 0;
        const Path* target = nullptr;
    };
    using FlushEx = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PVOID);
    static DWORD WINAPI Main(LPVOID self) noexcept;
    void Work() noexcept;
    DWORD Copy(Job& job, char* chunk) noexcept;

    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE more_;  // a job is queued, or the end
    CONDITION_VARIABLE idle_;  // a job is done
    std::deque<Job> queue_;
    int busy_ = 0;
    bool ending_ = false;
    DWORD error_ = ERROR_SUCCESS;
    Path failed_;
    int unflushed_ = 0;
    std::atomic<std::uint64_t> written_{0};
    std::uint64_t started_ = 0;      // jobs taken by a thread so far
    std::vector<Writing> writing_;  // one per thread, made with them
    FlushEx dataOnly_ = nullptr;
    std::vector<HANDLE> threads_;
};

}  // namespace tamsork
