#include "win32/staging_writers.h"

#include <memory>
#include <new>
#include <utility>

#include "win32/files.h"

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

bool SetDeleteOnClose(HANDLE file, bool on) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != FALSE;
}

}  // namespace

StagingWriters::StagingWriters(int threads) {
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&more_);
    InitializeConditionVariable(&idle_);
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))  // loaded with the process: no search
        dataOnly_ = reinterpret_cast<FlushEx>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtFlushBuffersFileEx")));
    writing_.resize(static_cast<size_t>(threads > 0 ? threads : 0));
    for (int i = 0; i < threads; ++i) {
        HANDLE t = CreateThread(nullptr, 0, Main, this, 0, nullptr);
        if (t) threads_.push_back(t);
    }
}

StagingWriters::~StagingWriters() {
    EnterCriticalSection(&lock_);
    ending_ = true;
    LeaveCriticalSection(&lock_);
    WakeAllConditionVariable(&more_);
    for (HANDLE t : threads_) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    DeleteCriticalSection(&lock_);
}

void StagingWriters::Add(const Path& source, const Path& dest, const Path& target, bool hash) {
    Job job{source, dest, target, nullptr, nullptr};
    if (hash) {
        job.hash = NewSha256();
        EnterCriticalSection(&lock_);
        try {
            std::string& hex = hashes_[target];
            hex.clear();
            job.hex = &hex;
        } catch (...) {
            LeaveCriticalSection(&lock_);
            throw;
        }
        LeaveCriticalSection(&lock_);
    }
    if (threads_.empty()) {  // no thread could be made: the copy is done here
        std::unique_ptr<char[]> chunk(new char[kFileChunk]);
        DWORD error = Copy(job, chunk.get());
        EnterCriticalSection(&lock_);
        Finished(job, error);
        LeaveCriticalSection(&lock_);
        return;
    }
    EnterCriticalSection(&lock_);
    try {
        queue_.push_back(std::move(job));
    } catch (...) {
        LeaveCriticalSection(&lock_);
        throw;
    }
    LeaveCriticalSection(&lock_);
    WakeConditionVariable(&more_);
}

bool StagingWriters::Wait(const KeepAlive& keepAlive, DWORD& error, Path& target) {
    EnterCriticalSection(&lock_);
    while (!queue_.empty() || busy_ > 0) {
        SleepConditionVariableCS(&idle_, &lock_, 20);
        LeaveCriticalSection(&lock_);
        keepAlive();
        EnterCriticalSection(&lock_);
    }
    error = error_;
    target = failed_;
    const bool ok = error_ == ERROR_SUCCESS;
    error_ = ERROR_SUCCESS;
    failed_.clear();
    LeaveCriticalSection(&lock_);
    return ok;
}

std::string StagingWriters::Hash(const Path& target) {
    EnterCriticalSection(&lock_);
    auto found = hashes_.find(target);
    std::string hex;
    try {
        if (found != hashes_.end()) hex = found->second;
    } catch (...) {
        LeaveCriticalSection(&lock_);
        throw;
    }
    LeaveCriticalSection(&lock_);
    return hex;
}

int StagingWriters::TakeUnflushed() {
    EnterCriticalSection(&lock_);
    int n = unflushed_;
    unflushed_ = 0;
    LeaveCriticalSection(&lock_);
    return n;
}

std::uint64_t StagingWriters::Progress(Path& writing) {
    EnterCriticalSection(&lock_);
    const Writing* oldest = nullptr;
    for (const Writing& w : writing_)
        if (w.target && (!oldest || w.order < oldest->order)) oldest = &w;
    try {
        writing = oldest ? *oldest->target : Path();
    } catch (...) {
        LeaveCriticalSection(&lock_);
        throw;
    }
    LeaveCriticalSection(&lock_);
    return written_.load();
}

DWORD WINAPI StagingWriters::Main(LPVOID self) noexcept {
    static_cast<StagingWriters*>(self)->Work();
    return 0;
}

void StagingWriters::Work() noexcept {
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kFileChunk]);
    EnterCriticalSection(&lock_);
    for (;;) {
        while (queue_.empty() && !ending_) SleepConditionVariableCS(&more_, &lock_, INFINITE);
        if (queue_.empty()) break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        // A slot of its own: as many as threads, so one is free.
        Writing* slot = nullptr;
        for (Writing& w : writing_)
            if (!w.target && !slot) slot = &w;
        if (slot) *slot = {started_, &job.target};
        ++started_;
        LeaveCriticalSection(&lock_);
        DWORD error = chunk ? Copy(job, chunk.get()) : ERROR_NOT_ENOUGH_MEMORY;
        EnterCriticalSection(&lock_);
        if (slot) *slot = Writing{};
        Finished(job, error);
        --busy_;
        WakeAllConditionVariable(&idle_);
    }
    LeaveCriticalSection(&lock_);
}

void StagingWriters::Finished(Job& job, DWORD error) noexcept {
    if (error != ERROR_SUCCESS && error_ == ERROR_SUCCESS) {
        error_ = error;
        failed_ = std::move(job.target);  // moved: nothing to allocate here
    }
    if (error == ERROR_SUCCESS && dataOnly_) ++unflushed_;
}

void StagingWriters::Written(const Job& job, const char* data, DWORD size) noexcept {
    written_.fetch_add(size, std::memory_order_relaxed);
    if (job.hash) job.hash->Add(data, size);
}

DWORD StagingWriters::Verify(const Job& job) noexcept {
    if (!job.hex) return ERROR_SUCCESS;
    // The comparison with what the copy must hold is the run's
    // (UpdateFiles::WrittenHash): a hash that can't be taken stays empty.
    try {
        std::string hex = job.hash ? job.hash->Hex() : std::string();
        EnterCriticalSection(&lock_);
        job.hex->swap(hex);
        LeaveCriticalSection(&lock_);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_SUCCESS;
}

DWORD StagingWriters::Copy(const Job& job, char* chunk) noexcept {
    FileHandle in = OpenToRead(job.source, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!in.Valid()) return GetLastError();
    FileHandle out(CreateFileW(WidePath(job.dest).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!out.Valid()) return GetLastError();
    if (!SetDeleteOnClose(out.Get(), true)) {
        DWORD error = GetLastError();
        out.Reset();
        DeleteFileW(WidePath(job.dest).c_str());
        return error;
    }
    // From here on, closing out without taking the mark back deletes it.
    for (;;) {
        DWORD got = 0;
        if (!ReadFully(in.Get(), chunk, kFileChunk, got)) return GetLastError();
        if (got > 0 && !WriteFully(out.Get(), chunk, got)) return GetLastError();
        Written(job, chunk, got);
        if (got < kFileChunk) break;
    }
    if (DWORD refused = Verify(job); refused != ERROR_SUCCESS) return refused;
    FILETIME written;
    if (!GetFileTime(in.Get(), nullptr, nullptr, &written) || !SetFileTime(out.Get(), nullptr, nullptr, &written))
        return GetLastError();
    if (dataOnly_) {
        IoStatus status{};
        LONG result = dataOnly_(out.Get(), kFlushFileDataOnly, nullptr, 0, &status);
        if (result < 0 && !FlushFileBuffers(out.Get())) return GetLastError();
    } else if (!FlushFileBuffers(out.Get())) {
        return GetLastError();
    }
    if (!SetDeleteOnClose(out.Get(), false)) return GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace tamsork
