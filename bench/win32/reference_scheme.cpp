/*
 * Replaces named files in one folder with same-named files from another, either by a plain
 * copy-and-flush or by a staged, journaled scheme. Worker threads share an atomic counter that
 * hands out file indices. ReferenceScheme copies each file into numbered sub-folders of a staging
 * folder and flushes it. It then writes an "undo" journal, and for each file hard-links the
 * installed file under a kept name before renaming the staged copy over it. Finally it writes
 * "done", records the elapsed time, and deletes the staging material.
 */
#include "reference_scheme.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>

namespace {

// File i is staged in sub-folder i / 32, so 1000 names use sub-folders 00 to 31.
constexpr int kPerFolder = 32;

bool Flush(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return ok;
}

// CREATE_ALWAYS creates or truncates the file; the result is true only when every byte was written
// and then flushed.
bool WriteFlushed(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size() &&
              FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

// Runs job(i) for every i below n on threads threads; true when all were.
bool OnThreads(size_t n, int threads, const std::function<bool(size_t)>& job) {
    // Each fetch_add hands out one index, so each i below n runs once across all threads; a
    // failing job clears ok but does not stop the others.
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    struct Shared {
        std::atomic<size_t>* next;
        std::atomic<bool>* ok;
        size_t n;
        const std::function<bool(size_t)>* job;
    } shared{&next, &ok, n, &job};
    auto body = [](LPVOID p) -> DWORD {
        Shared& s = *static_cast<Shared*>(p);
        for (size_t i; (i = s.next->fetch_add(1)) < s.n;)
            if (!(*s.job)(i)) *s.ok = false;
        return 0;
    };
    std::vector<HANDLE> handles;
    for (int t = 0; t < threads; ++t) handles.push_back(CreateThread(nullptr, 0, body, &shared, 0, nullptr));
    for (HANDLE h : handles) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
    return ok;
}

}  // namespace

bool ReferenceScheme(const std::string& from, const std::string& to, const std::vector<std::string>& names,
                     double (*now)(), double& doneMs) {
    const double start = now();
    // The staging folder is inside the target folder, so MoveFileExA without MOVEFILE_COPY_ALLOWED
    // renames within one volume.
    const std::string staging = to + "\\~reference-run\\";
    bool ok = CreateDirectoryA(staging.c_str(), nullptr) != 0;
    std::vector<std::string> subs;
    for (size_t k = 0; k * kPerFolder < names.size(); ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "%02u\\", static_cast<unsigned>(k));
        subs.push_back(staging + name);
        ok = ok && CreateDirectoryA(subs.back().c_str(), nullptr);
    }
    auto staged = [&](size_t i) { return subs[i / kPerFolder] + names[i] + ".new"; };
    auto kept = [&](size_t i) { return subs[i / kPerFolder] + names[i] + ".old"; };
    ok = ok && OnThreads(names.size(), 4, [&](size_t i) {
             // Passing TRUE makes the copy fail if a staged file with that name already exists.
             return CopyFileA((from + "\\" + names[i]).c_str(), staged(i).c_str(), TRUE) && Flush(staged(i));
         });
    std::string journal;
    // Each journal line holds the kept path, a tab, then the installed path.
    for (size_t i = 0; i < names.size(); ++i) journal += kept(i) + "\t" + to + "\\" + names[i] + "\n";
    ok = ok && WriteFlushed(staging + "journal", "undo\n" + journal);
    // The loop stops at the first failure, and files already renamed stay replaced.
    for (size_t i = 0; ok && i < names.size(); ++i) {
        const std::string target = to + "\\" + names[i];
        // The hard link keeps the original data reachable under the kept name after the rename
        // replaces the installed entry.
        ok = CreateHardLinkA(kept(i).c_str(), target.c_str(), nullptr) &&
             MoveFileExA(staged(i).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    ok = ok && WriteFlushed(staging + "journal", "done\n" + journal);
    // Timing stops before cleanup, so doneMs covers the update only up to the "done" journal.
    doneMs = now() - start;
    // Using &= instead of && means every cleanup step still runs after an earlier failure.
    for (size_t i = 0; i < names.size(); ++i) ok &= DeleteFileA(kept(i).c_str()) != 0;
    ok &= DeleteFileA((staging + "journal").c_str()) != 0;
    for (const std::string& sub : subs) ok &= RemoveDirectoryA(sub.c_str()) != 0;
    ok &= RemoveDirectoryA(staging.c_str()) != 0;
    return ok;
}

bool CopyAndFlush(const std::string& from, const std::string& to, const std::vector<std::string>& names,
                  int threads) {
    // Passing FALSE lets CopyFileA overwrite the installed file directly, with no staging or
    // journal.
    return OnThreads(names.size(), threads, [&](size_t i) {
        const std::string target = to + "\\" + names[i];
        return CopyFileA((from + "\\" + names[i]).c_str(), target.c_str(), FALSE) && Flush(target);
    });
}
