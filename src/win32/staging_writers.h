// The threads that make, write and flush the staged copies, a few at once.
//
// The window's thread only names each copy and queues it: opening the
// source, creating the copy and every byte of it happen on a writer, so
// that no call of the copy waits on the window and the window never waits
// on a copy. Under Wine each FlushFileBuffers is one fsync, and fsyncs that
// run at the same time share the file system's journal commits, as a real
// disk keeps busy with several writes in flight (robocopy /MT).
//
// Each job opens its source for reading and copies it into a new file at
// its path through the one copier (win32/copier.h): a job that fails leaves
// nothing behind, also when the process is killed. Where the system can
// flush a file's data alone (CanFlushDataOnly), a job does so, and
// FinishStaging of the run then flushes the disk's cache once for them all.
//
// A copy written whole stays open, by us alone, from the write that was
// hashed on (TakeHeld): no other program can write, rename or remove it
// before the run puts it in place through that handle.
//
// Every byte of a copy is counted as it is written (the progress bar) and,
// for a hashed job, added to its SHA-256, whose hex TakeHash stores once all
// are written, before the flush; one that can't be stored fails the job
// like an error of the system.
// A job of AddUnlessSame first compares its source with the installed
// target up to the first bytes that differ, and makes no copy where they
// are equal: the run's "already new", decided beside the copies. A job of
// AddRead writes nothing: it reads an installed file to its end
// for its SHA-256 (the manifest's proof that it was modded), beside the
// copies, so that the window's thread never does.
// Progress: the bytes written into staged copies so far and the target of
// the oldest copy still being written (Progress), for the window's bar.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/sha256.h"
#include "core/update.h"
#include "win32/delta_stager.h"
#include "win32/files.h"
#include "win32/handles.h"

namespace tamsork {

class StagingWriters {
public:
    explicit StagingWriters(int threads);
    // Waits for every job, then ends the threads.
    ~StagingWriters();
    StagingWriters(const StagingWriters&) = delete;
    StagingWriters& operator=(const StagingWriters&) = delete;

    // Queues a copy of source into dest (a new file, in a folder that
    // exists) for target; with hash, its bytes are hashed as they are
    // written (Hash). source is opened only where it is the file at place
    // (OpenToReadAt, win32/files.h). With delta, dest is made by it
    // (win32/delta_stager.h) instead, and held as a copy is. Throws
    // std::bad_alloc when it can't be held.
    void Add(const Path& source, const Path& dest, const Path& target, bool hash = false, Place place = Place{},
             std::shared_ptr<DeltaStager> delta = nullptr);
    // As Add, for a copy of a present target of source's size (the file at
    // targetPlace): the two are first compared, up to the first bytes that
    // differ, and where they are equal nothing is made (Same).
    void AddUnlessSame(const Path& source, const Path& dest, const Path& target, bool hash, Place place,
                       Place targetPlace);
    // After Wait: target's copy of AddUnlessSame was not made, target
    // holding source's bytes already.
    bool Same(const Path& target);
    // Queues the reading of source (the file at place) to its end for its
    // SHA-256, for ReadHash; nothing is written. Throws std::bad_alloc when
    // it can't be held.
    void AddRead(const Path& source, Place place);
    // After Wait: the SHA-256 that source's job of AddRead read (empty
    // where it could not be read, or the system could not hash); read
    // false where none was queued.
    std::string ReadHash(const Path& source, bool& read);
    // After Wait: the SHA-256 of the bytes that target's last hashed job
    // wrote; empty when none was (or the system could not hash).
    std::string Hash(const Path& target);
    // Waits until every queued job is done, calling keepAlive now and then.
    // False when one failed: its error and target (the first to fail).
    bool Wait(const KeepAlive& keepAlive, DWORD& error, Path& target);
    // True when jobs flush a file's data alone (the disk's cache is left
    // to one flush after them all).
    bool DataOnly() const { return dataOnly_; }
    // Jobs flushed of their data alone since the last call.
    int TakeUnflushed();
    // After Wait: the copies written whole since the last call, each by its
    // dest, open as the copier made them (win32/copier.h), handed over.
    std::map<Path, FileHandle> TakeHeld();
    // Bytes written by every job so far (those of a failed one included),
    // and into writing the target of the oldest job being written now
    // (empty when none is).
    std::uint64_t Progress(Path& writing);

private:
    struct Job {
        Path source, dest, target;
        Place place;                   // where source must be
        std::unique_ptr<Sha256> hash;  // null: not hashed
        std::string* hex = nullptr;    // a hashed job's place in hashes_
        std::shared_ptr<DeltaStager> delta;  // null: a copy of source
        bool readOnly = false;               // source read for its hash alone (AddRead)
        bool compare = false;                // compared with target first (AddUnlessSame)
        Place targetPlace = Place{};         // compare: where target must be
    };
    // A job being written: its place in the queue's order and its target,
    // which lives in the writing thread's job meanwhile.
    struct Writing {
        std::uint64_t order = 0;
        const Path* target = nullptr;
    };
    static DWORD WINAPI Main(LPVOID self) noexcept;
    void Work() noexcept;
    // Hashes the copy job as written where hash says, and queues it for a
    // writer (or copies it here where no writer thread could be made).
    void Queue(Job job, bool hash);
    // The whole job: ERROR_SUCCESS, or why it failed (its file is gone).
    // chunk: two of kCopyChunk bytes.
    DWORD Copy(const Job& job, char* chunk) noexcept;
    // A job of AddUnlessSame: true where its target holds what in (its
    // source, opened) holds, which is then read again from its start
    // where not; error where it can't be.
    bool Equal(const Job& job, HANDLE in, char* chunk, DWORD& error) noexcept;
    // A job of AddRead: reads its source through chunk into its hash and
    // stores it in read_; ERROR_SUCCESS also where it can't be read (the
    // hash then stays empty).
    DWORD Read(const Job& job, char* chunk) noexcept;
    // Once every byte is written: stores a hashed job's hash;
    // ERROR_SUCCESS, or ERROR_NOT_ENOUGH_MEMORY when it can't.
    DWORD TakeHash(const Job& job) noexcept;
    void Finished(Job& job, DWORD error) noexcept;  // under lock_

    CriticalSection lock_;
    CONDITION_VARIABLE more_;  // a job is queued, or the end
    CONDITION_VARIABLE idle_;  // a job is done
    std::deque<Job> queue_;
    int busy_ = 0;
    bool ending_ = false;
    DWORD error_ = ERROR_SUCCESS;
    Path failed_;
    std::map<Path, std::string> hashes_;  // target: the hash of the bytes written for it
    std::map<Path, FileHandle> held_;     // dest: the copy written whole, held open
    std::map<Path, std::string> read_;    // source of a job of AddRead: the hash of what was read
    std::map<Path, bool> same_;           // target of a job of AddUnlessSame: it held the source's bytes
    int unflushed_ = 0;
    std::atomic<std::uint64_t> written_{0};
    std::uint64_t started_ = 0;     // jobs taken by a thread so far
    std::vector<Writing> writing_;  // one per thread, made with them
    bool dataOnly_ = false;
    std::vector<HANDLE> threads_;
};

}  // namespace tamsork
