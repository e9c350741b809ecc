/*
 * Builds a staged copy by applying deltas onto the installed file, connecting Windows files to the
 * core applier. InstalledOld reads the installed file at any offset. DeltaFile streams one delta
 * file. StagedOutput takes the output, opens each delta and empties the copy for another try.
 * Stage opens the installed file, creates the copy, runs ApplyOnto and turns its result into a
 * system error code; it keeps the copy open only when a delta was applied and the final check
 * accepts it. Each adapter keeps the last system error it met, so Stage can say why a step
 * stopped.
 */
#include "win32/delta_stager.h"

#include <memory>
#include <utility>

#include "win32/files.h"
#include "win32/handles.h"

namespace tamsork {
namespace {

// Offsets and sizes of a delta are 64-bit in every build, the 32-bit one
// shipped included: a pak above 4 GiB is read and made right.
static_assert(sizeof(DeltaSegment::oldOffset) == 8 && sizeof(DeltaSegment::oldLength) == 8 &&
              sizeof(DeltaHeader::oldSize) == 8 && sizeof(DeltaHeader::newSize) == 8);
static_assert(sizeof(LARGE_INTEGER::QuadPart) == 8 && sizeof(std::uint64_t) == 8);

// The installed file, read at any offset through its one handle.
class InstalledOld : public DeltaOld {
public:
    explicit InstalledOld(HANDLE file) : file_(file) {}
    // Reads in pieces of at most kFileChunk, each at its own offset given through OVERLAPPED, so
    // no shared file pointer is used or moved. The 64-bit offset is split into halves: 0x100000010
    // gives Offset 0x10 and OffsetHigh 1.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        auto* at = static_cast<char*>(buffer);
        while (size > 0) {
            const DWORD n = static_cast<DWORD>(size < kFileChunk ? size : kFileChunk);
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(offset);
            where.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD got = 0;
            if (!ReadFile(file_, at, n, &got, &where)) {
                error = GetLastError();
                return false;
            }
            // An early end leaves error at ERROR_SUCCESS, which Stage reports as ERROR_HANDLE_EOF.
            if (got == 0) return false;  // past the end
            at += got;
            offset += got;
            size -= got;
        }
        return true;
    }
    DWORD error = ERROR_SUCCESS;

private:
    HANDLE file_;
};

class DeltaFile : public DeltaInput {
public:
    explicit DeltaFile(FileHandle file) : file_(std::move(file)) {}
    bool Read(void* buffer, std::size_t size, std::size_t& got) override {
        DWORD n = 0;
        const bool ok = ReadFully(file_.Get(), static_cast<char*>(buffer), static_cast<DWORD>(size), n);
        got = n;
        return ok;
    }

private:
    FileHandle file_;
};

// The staged copy, emptied for each try.
class StagedOutput : public DeltaOutput, public DeltaTries {
public:
    StagedOutput(HANDLE file, const std::vector<UpdateFiles::DeltaSource>& deltas, const Place& place,
                 const CopyWatch& watch)
        : file_(file), deltas_(deltas), place_(place), watch_(watch) {}

    bool Write(const void* data, std::size_t size) override {
        if (!WriteFully(file_, static_cast<const char*>(data), static_cast<DWORD>(size))) {
            error = GetLastError();
            return false;
        }
        if (watch_.written) watch_.written->fetch_add(size, std::memory_order_relaxed);
        if (watch_.hash) watch_.hash->Add(data, size);
        return true;
    }
    // Each delta file is opened at deltaPlace as the update folder's files are; a failure keeps
    // its system error and gives null.
    std::unique_ptr<DeltaInput> OpenDelta(std::size_t i) override {
        FileHandle in = OpenToReadAt(deltas_[i].file, place_);
        if (!in.Valid()) {
            error = GetLastError();
            return nullptr;
        }
        return std::make_unique<DeltaFile>(std::move(in));
    }
    // Puts the file pointer at byte 0 and cuts the file there, so a new try writes over nothing
    // left by the one before; the same object is handed back as the output.
    DeltaOutput* FreshOutput() override {
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file_, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) {
            error = GetLastError();
            return nullptr;
        }
        if (watch_.hash) (void)watch_.hash->Hex();  // starts anew
        return this;
    }
    DWORD error = ERROR_SUCCESS;

private:
    HANDLE file_;
    const std::vector<UpdateFiles::DeltaSource>& deltas_;
    const Place& place_;
    const CopyWatch& watch_;
};

// The installed file as it stands, no link followed, kept only where it is
// the file at place: read access, others may read it meanwhile, none may
// write, rename or delete it.
FileHandle OpenInstalledToRead(const Path& path, const Place& place) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link at the name as itself, so the attribute check
    // below can refuse it. Sharing for reading only keeps out any writer, rename or delete while
    // the handle is open.
    FileHandle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) return file;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.Get(), &info)) return FileHandle();
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return FileHandle();
    }
    if (!IsTheFileAt(file.Get(), place)) return FileHandle();
    return file;
}

}  // namespace

DeltaStager::DeltaStager(Path installed, Place installedPlace, std::vector<UpdateFiles::DeltaSource> deltas,
                         Place deltaPlace)
    : installed_(std::move(installed)),
      installedPlace_(std::move(installedPlace)),
      deltas_(std::move(deltas)),
      deltaPlace_(std::move(deltaPlace)) {}

DWORD DeltaStager::Stage(const Path& dest, const CopyWatch& watch, FileHandle* held) noexcept {
    FileHandle in = OpenInstalledToRead(installed_, installedPlace_);
    if (!in.Valid()) return GetLastError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(in.Get(), &size)) return GetLastError();
    FileHandle out = CreateStagedCopy(dest);
    if (!out.Valid()) return GetLastError();
    // From here on, closing out without taking the mark back deletes it.
    InstalledOld old(in.Get());
    StagedOutput output(out.Get(), deltas_, deltaPlace_, watch);
    // The expected hash of the old file for each delta, in the order of deltas_. A failed
    // allocation returns before anything is applied, and closing out then deletes the copy.
    std::vector<std::string> hashes;
    try {
        for (const UpdateFiles::DeltaSource& d : deltas_) hashes.push_back(d.oldSha256);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // applied_ is kept so Applied() can tell the caller how the run ended, even when Stage returns
    // an error.
    applied_ = ApplyOnto(hashes, static_cast<std::uint64_t>(size.QuadPart), old, output);
    switch (applied_.result) {
    case DeltaResult::Applied:
        break;
    case DeltaResult::OldUnreadable:
        return old.error != ERROR_SUCCESS ? old.error : ERROR_HANDLE_EOF;
    case DeltaResult::DeltaUnreadable:
    case DeltaResult::WriteFailed:
        return output.error != ERROR_SUCCESS ? output.error : ERROR_READ_FAULT;
    case DeltaResult::OutOfMemory:
        return ERROR_NOT_ENOUGH_MEMORY;
    // Any other result closes out without KeepStagedCopy, so the deletion mark removes the copy
    // and held stays invalid; ERROR_SUCCESS sends the caller to Applied().
    default:
        return ERROR_SUCCESS;  // what the files hold: the run's to judge; the copy goes
    }
    // Only a whole applied result is offered to allWritten; its refusal is returned as given, and
    // the copy is deleted on close.
    if (watch.allWritten) {
        if (DWORD refused = watch.allWritten(); refused != ERROR_SUCCESS) return refused;
    }
    return KeepStagedCopy(out, watch.dataOnly, held);
}

}  // namespace tamsork
