// The removal of the kept originals once an update stands, on a thread of
// its own, while the window answers the player.
//
// Under Wine every open, unlink and SetEndOfFile is served by the one
// wineserver of the session, which serves nothing else meanwhile: removing
// a big file in one call stalls every window for a moment that grows with
// the file. So a kept original bigger than kCutStep that is no other file's
// name is cut down from its end in steps of kCutStep, each followed by a
// pause as long as the step took (no fixed pause: a quick step, a short
// one; back to back, the steps kept windows waiting over 300 ms), then
// removed. Each
// kept original is removed through one handle (OpenToRemove, win32/files.h:
// a link at its name is opened itself, and no one else may write, rename or
// delete it meanwhile): the one the run opened and checked when the
// original was put aside and the new file put in place, held since; else
// one opened now, by its name, and used only where the file is no link and
// lies in its pinned folder (IsTheFileAt; a second name loses only that
// name). A held one is asked nothing more (its check told its size and
// that it has one name); one opened now is asked its size and names as it
// is checked. It is removed through that handle. Then the journal goes (where every kept original went: else
// it stays, saying done, for the next run), then the staging folder's
// sub-folders and the staging folder itself, where empty, each let go of
// its pin first. The pins of the run are held until then.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "win32/files.h"
#include "win32/handles.h"

namespace tamsork {

// A kept original held since its file was replaced or removed: the
// handle (no one else may write, rename or delete it meanwhile), checked
// when it was opened to be that one file, no link, in its place; and its
// size then, which no one could change since.
struct HeldKept {
    FileHandle file;
    std::uint64_t size = 0;
};

// The step in which a big kept original is cut down before it is removed.
constexpr std::uint64_t kCutStep = std::uint64_t{16} << 20;

// Removes one kept original as described above, through held where it is
// open (the handle is used up), else opened by its name and checked to be
// at place; calling between after each step (false from it ends the
// cutting early: the file stays). The outcome's error: ERROR_SUCCESS when
// it is gone (or was), kErrorNotTheFile where the name is not the file.
DWORD RemoveKeptFile(const Path& kept, const std::function<bool()>& between, const Place& place,
                     HeldKept held = HeldKept());

class KeptRemoval {
public:
    // Starts the thread. held: kept originals open since they were put
    // aside, by their paths; folders: the sub-folders of the staging
    // folder, then the staging folder (removed in that order where empty);
    // pins: the run's pinned folders (where a kept original not held is
    // looked for), let go as each is removed, the rest at the end.
    KeptRemoval(std::vector<Path> kept, std::map<Path, HeldKept> held, std::wstring journal,
                std::vector<Path> folders, std::map<Path, FileHandle> pins);
    // Waits for the thread (Stop first to end it early).
    ~KeptRemoval();
    KeptRemoval(const KeptRemoval&) = delete;
    KeptRemoval& operator=(const KeptRemoval&) = delete;

    // Ends it after the step under way; what is left stays for the next run.
    void Stop() { stop_ = true; }
    // Waits up to milliseconds for it to finish; true when it has.
    bool WaitFor(DWORD milliseconds) const;

private:
    static DWORD WINAPI Main(LPVOID self) noexcept;
    void Work() noexcept;

    std::vector<Path> kept_;
    std::map<Path, HeldKept> held_;
    std::wstring journal_;
    std::vector<Path> folders_;
    std::map<Path, FileHandle> pins_;
    std::atomic<bool> stop_{false};
    FileHandle thread_;
};

// The one removal of the process, which outlives the run that started it.
// Start waits for one still under way first (stopped after its step).
void StartKeptRemoval(std::unique_ptr<KeptRemoval> removal);
// True when no removal is under way (or it has finished).
bool KeptRemovalFinished();
// Waits up to milliseconds for the removal to finish, then stops it after
// its step: called before the process lets its install go.
void EndKeptRemoval(DWORD milliseconds);

}  // namespace tamsork
