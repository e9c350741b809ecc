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
#pragma once

#include <windows.h>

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

private:
    struct Job {
        FileHandle in, out;
        Path dest, target;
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
    FlushEx dataOnly_ = nullptr;
    std::vector<HANDLE> threads_;
};

}  // namespace tamsork
