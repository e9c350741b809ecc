// The recovery of a run that was killed: its journal (core/journal.h),
// where it is provably ours, played back through the same steps and the
// same undo as a failed run's (core/update_runner.h): rolled back where it
// says "undo", its kept originals removed where it says "done". Every undo
// tolerates what a kill at any moment leaves (a folder not yet made, a file
// not yet moved, a kept original already back).
#pragma once

#include <functional>
#include <vector>

#include "core/path.h"
#include "core/update_files.h"
#include "core/update_steps.h"
#include "core/update_text.h"

namespace tamsork {

// What a recovery did.
struct Recovered {
    enum What {
        kNothing,   // no journal
        kPutBack,   // a killed run rolled back: the install is as it was
        kFinished,  // a run killed once it stood: its kept originals removed
        kNotOurs,   // a journal not provably ours: removed, not played back
        kStuck,     // some step could not be put back: the journal stays
        kRefused,   // a folder it names could not be held (HoldJournalFolders):
                    // nothing played back, the journal stays
    };
    What what = kNothing;
    // kStuck: what could not be put back; kRefused: the folders that could
    // not be held.
    std::vector<Failure> unrestored;
    // kPutBack or kFinished: the journal named something to put back or
    // kept originals to remove.
    bool changed = false;
};

// Plays back the journal of the staging folder staging of the install
// folder root (both ending with their separator; opened and pinned by
// UpdateFiles::OpenStaging), once every folder it names is held
// (HoldJournalFolders). notOurs is called before a journal that is not
// provably ours is removed.
Recovered PlayBackJournal(const StepContext& c, const Path& root, const Path& staging,
                          const std::function<void()>& notOurs);

// The recovery alone, for the window before anything is pressed: where
// install's staging folder is there, opens it, plays back its journal,
// removes leftovers of ours in it and lets it go (UpdateFiles::CloseStaging).
// kNothing where there is no staging folder, or it can't be opened.
Recovered RecoverInstall(const Path& install, UpdateFiles& files, const KeepAlive& keepAlive);

}  // namespace tamsork
