// The one copier of the program: every staged copy, every kept copy of an
// original and every file written over in place goes through it.
//
// A new file (CopyToNewFile) is created new at its path (CreateToWrite,
// win32/files.h), opened by us alone, and at once marked for deletion on
// close, so that whatever ends the copy early (an error, a full disk, the
// process killed) the system removes it; its bytes are copied in chunks of
// kCopyChunk, each watched as it is written (the count for the progress
// bar, a SHA-256 where asked); once all are in, it gets its source's
// last-write time, its data is flushed to the disk and the mark is taken
// back. A file written over in place (CopyOver) is cut to nothing, then
// copied, timed and flushed the same way.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/path.h"
#include "core/sha256.h"
#include "win32/handles.h"

namespace tamsork {

// Bytes read and written in one go by a copy: the size that copied fastest
// under Wine (scripts/bench-copy.sh: 1 MiB and 4 MiB were about half again
// as slow).
constexpr DWORD kCopyChunk = 256u << 10;

// What watches a copy as it goes; every part may be left out.
struct CopyWatch {
    Sha256* hash = nullptr;                           // takes every byte written, in order
    std::atomic<std::uint64_t>* written = nullptr;    // counts them
    std::function<void()> between;                    // called after each full chunk
    std::function<DWORD()> allWritten;                // once every byte is in, before the flush:
                                                      // anything but ERROR_SUCCESS fails the copy
    bool dataOnly = false;                            // flushes the file's data alone where the
                                                      // system can (FlushDataOnly)
};

// The start of every staged copy: dest created new (CreateToWrite, no link
// followed, by us alone) and at once marked for deletion on close; where
// the mark can't be set, the file is removed again. Invalid, with the
// error in GetLastError, where either failed.
FileHandle CreateStagedCopy(const Path& dest);

// The end of one, once its bytes are in: flushed (its data alone where
// dataOnly and the system can), the mark taken back, and handed over open
// in held where given (else closed). ERROR_SUCCESS, or why not (then
// closing it deletes it).
DWORD KeepStagedCopy(FileHandle& out, bool dataOnly, FileHandle* held);

// Copies every byte of in, from where it stands, into dest, a new file, as
// described above, through chunk (size bytes: kCopyChunk but in the
// benchmark that measures it). ERROR_SUCCESS, or why it failed (then dest
// is gone, or was never made: ERROR_FILE_EXISTS where the name was taken).
// With held, the new file's handle (by us alone, delete access) is handed
// over open instead of closed, so that nothing can change the copy after
// the bytes that were watched.
DWORD CopyToNewFile(HANDLE in, const Path& dest, char* chunk, DWORD size, const CopyWatch& watch,
                    FileHandle* held = nullptr);

// Writes every byte of in over out (open for writing, CreateToWrite's or
// OpenToWriteOver's), which is cut to nothing first, then gives it in's
// last-write time and flushes it. ERROR_SUCCESS, or why it failed.
DWORD CopyOver(HANDLE in, HANDLE out, char* chunk, DWORD size, const CopyWatch& watch);

// True where the system can flush a file's data without the disk's cache
// (NtFlushBuffersFileEx, looked up at run time; Wine 8 has none): a copy
// flushed so leaves the cache to one flush of any file of the volume after
// all of them.
bool CanFlushDataOnly();

}  // namespace tamsork
