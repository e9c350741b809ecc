/*
 * Copies files through a caller-supplied chunk buffer. CopyAll feeds each chunk to the watchers
 * and then copies the last-write time. CopyToNewFile wraps it between CreateStagedCopy and
 * KeepStagedCopy, so the file stays marked for deletion on close until its data is flushed.
 * CopyOver truncates an open file instead, and flushes inside CopyAll.
 */
#include "win32/copier.h"

#include "win32/files.h"
#include "win32/handles.h"
#include "win32/system_functions.h"

namespace tamsork {
namespace {

constexpr ULONG kFlushFileDataOnly = 0x00000001;  // FLUSH_FLAGS_FILE_DATA_ONLY

struct IoStatus {
    union {
        LONG status;
        PVOID pointer;
    };
    ULONG_PTR information;
};

// Tries a data-only flush where asked and available; when the function is missing or fails, falls
// back on a full FlushFileBuffers.
bool Flush(HANDLE file, bool dataOnly) {
    if (dataOnly) {
        if (auto flush = Nt().flushBuffersFileEx) {
            IoStatus status{};
            if (flush(file, kFlushFileDataOnly, nullptr, 0, &status) >= 0) return true;
        }
    }
    return FlushFileBuffers(file) != FALSE;
}

// Every byte and the time, and the flush where flush; ERROR_SUCCESS or why
// not.
DWORD CopyAll(HANDLE in, HANDLE out, char* chunk, DWORD size, const CopyWatch& watch, bool flush) {
    // Only a short read ends the loop, so a file whose size is a multiple of size ends with one
    // extra read of zero bytes; between runs only after full chunks, never after the last one.
    for (;;) {
        DWORD got = 0;
        if (!ReadFully(in, chunk, size, got)) return GetLastError();
        if (got > 0 && !WriteFully(out, chunk, got)) return GetLastError();
        if (watch.written) watch.written->fetch_add(got, std::memory_order_relaxed);
        if (watch.hash) watch.hash->Add(chunk, got);
        if (got < size) break;
        if (watch.between) watch.between();
    }
    // The last chance to refuse the copy, before the time is set and the data flushed.
    if (watch.allWritten) {
        if (DWORD refused = watch.allWritten(); refused != ERROR_SUCCESS) return refused;
    }
    FILETIME written;
    if (!GetFileTime(in, nullptr, nullptr, &written) || !SetFileTime(out, nullptr, nullptr, &written) ||
        (flush && !Flush(out, watch.dataOnly)))
        return GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace

FileHandle CreateStagedCopy(const Path& dest) {
    FileHandle out = CreateToWrite(dest);
    // On success this returns the handle; if creation failed, it returns the invalid handle with
    // the error already set.
    if (!out.Valid() || SetDeleteOnClose(out.Get(), true)) return out;
    // Saves the error before the close and DeleteFileW can overwrite it, then restores it for the
    // caller.
    const DWORD error = GetLastError();
    out.Reset();
    DeleteFileW(WidePath(dest).c_str());
    SetLastError(error);
    return out;
}

DWORD KeepStagedCopy(FileHandle& out, bool dataOnly, FileHandle* held) {
    // The order matters: the data is flushed first, so the delete mark is removed only once the
    // data is on disk.
    if (!Flush(out.Get(), dataOnly) || !SetDeleteOnClose(out.Get(), false)) return GetLastError();
    if (held) *held = std::move(out);
    return ERROR_SUCCESS;
}

DWORD CopyToNewFile(HANDLE in, const Path& dest, char* chunk, DWORD size, const CopyWatch& watch, FileHandle* held) {
    FileHandle out = CreateStagedCopy(dest);
    if (!out.Valid()) return GetLastError();
    // From here on, closing out without taking the mark back deletes it.
    if (DWORD error = CopyAll(in, out.Get(), chunk, size, watch, false); error != ERROR_SUCCESS) return error;
    return KeepStagedCopy(out, watch.dataOnly, held);
}

DWORD CopyOver(HANDLE in, HANDLE out, char* chunk, DWORD size, const CopyWatch& watch) {
    LARGE_INTEGER start{};
    // Seeks to the start and truncates, so bytes of a longer old content cannot survive past the
    // new end.
    if (!SetFilePointerEx(out, start, nullptr, FILE_BEGIN) || !SetEndOfFile(out)) return GetLastError();
    return CopyAll(in, out, chunk, size, watch, true);
}

bool CanFlushDataOnly() { return Nt().flushBuffersFileEx != nullptr; }

}  // namespace tamsork
