// The list of steps that changes the install (core/update_steps.h), all or
// nothing: the journal written from the steps' own lines (so its order is
// the doing order), the steps done in order, and on a failure every step
// begun undone, the last first. A killed run's journal becomes the same
// list (FromJournal), undone the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "core/journal.h"
#include "core/update_steps.h"

namespace tamsork {

// Pins every folder that the undo of steps works in (JournalFolders), each
// checked as UpdateFiles::PinFolder checks it, before anything of them is
// undone: a line for each one that is a link (or whose final path lies
// elsewhere), with its reason; none where none is. A folder that is not
// there, or can't be pinned for another reason, is passed over: one made
// again on undo is made new, and every undo holds its folders before it
// acts.
std::vector<Failure> HoldJournalFolders(const StepContext& c, const std::vector<JournalStep>& steps);

class StepList {
public:
    // The steps of a killed run's journal (its steps as begun), whose
    // journal is there.
    static StepList FromJournal(const Journal& journal);

    void Add(std::unique_ptr<Step> step) { steps_.push_back(std::move(step)); }
    bool Empty() const { return steps_.empty(); }
    const std::vector<std::unique_ptr<Step>>& Steps() const { return steps_; }
    // Takes step out of the list and lets it go (Step::Release): a change
    // found needless before Run (a file already new).
    void Drop(const StepContext& c, const Step* step);

    // Prepares every step, writes the journal ("undo"), does the steps in
    // order and writes the journal again ("done": from then on the update
    // stands and nothing is undone). progress(n) after the journal is
    // written (n = 0) and after each step done (n of them). False with the
    // player's line in failure where a step or the journal failed; the steps
    // begun are left for Undo.
    bool Run(const StepContext& c, Failure& failure, const std::function<void(std::size_t)>& progress);
    // The kept originals of the steps, once the update stands.
    std::vector<Path> Kept() const;
    // True where a step begun changed something of the install
    // (Step::Changed), undone since or not.
    bool Changed() const;
    // Undoes every step begun, the last first, and lets every step go (staged
    // copies removed); the journal is removed where everything was put back,
    // else it stays for the next run. Nothing is undone where a folder the
    // undo works in can't be held (HoldJournalFolders). The lines of what
    // could not be put back, or of the folders that could not be held, go
    // to unrestored (may be null). Empties the list.
    bool Undo(const StepContext& c, std::vector<Failure>* unrestored);
    // Forgets the steps (the update stands: nothing is undone).
    void Clear();

private:
    std::vector<std::unique_ptr<Step>> steps_;
    std::size_t begun_ = 0;   // steps_[0, begun_) were begun
    bool journaled_ = false;  // an "undo" journal is there
};

}  // namespace tamsork
