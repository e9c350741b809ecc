/*
 * Runs, undoes and rebuilds the step list that changes the install. Run writes an "undo" journal
 * from every step's line before doing any step, and advances begun_ as each step starts. Once all
 * steps succeed, it rewrites the journal as "done". Undo walks the list backward, undoing only
 * steps below begun_ but releasing every one. FromJournal marks every read step as begun and
 * journaled, so the same Undo serves recovery.
 */
#include "core/update_runner.h"

#include <algorithm>
#include <string>

namespace tamsork {

std::vector<Failure> HoldJournalFolders(const StepContext& c, const std::vector<JournalStep>& steps) {
    std::vector<Failure> refused;
    std::vector<Path> links;
    for (const Path& folder : JournalFolders(steps)) {
        // One below a link is told by the link's line.
        if (std::any_of(links.begin(), links.end(), [&](const Path& l) { return folder.rfind(l, 0) == 0; })) continue;
        // A folder not pinned for another reason (a file at its name, that
        // an earlier undo removes) is held again by the undo that needs it.
        Outcome o = Retried(c, [&] { return c.files.PinFolder(folder); });
        // Only a link refuses; success or any other trouble lets the folder pass. A link's path is
        // remembered so that folders beneath it are skipped by the prefix test.
        if (o.trouble != Trouble::kLink) continue;
        links.push_back(folder);
        refused.push_back({DisplayText().Utf8(folder), ReasonText(o, ParentOf(folder))});
    }
    return refused;
}

StepList StepList::FromJournal(const Journal& journal) {
    StepList list;
    for (const JournalStep& line : journal.steps) list.Add(StepFromLine(line));
    // Every line counts as begun, since the journal can't tell how far the killed run got; each
    // step's undo tolerates what was never done.
    list.begun_ = list.steps_.size();
    list.journaled_ = true;
    return list;
}

bool StepList::Run(const StepContext& c, Failure& failure, const std::function<void(std::size_t)>& progress) {
    std::vector<JournalStep> lines;
    for (auto& step : steps_) {
        step->Prepare(c.files);
        lines.push_back(step->Line());
    }
    Outcome o = c.files.WriteJournal(JournalText(lines, kUndo), c.keepAlive);
    if (!o.Ok()) {
        failure = {DisplayText(), JournalFailureText(o)};
        return false;
    }
    journaled_ = true;
    progress(0);
    while (begun_ < steps_.size()) {
        // begun_ advances before Do, so a step that fails still lies in [0, begun_) and is undone
        // with the rest.
        Step& step = *steps_[begun_++];
        if (!step.Do(c, failure)) return false;
        progress(begun_);
    }
    // The moment the update stands.
    o = c.files.WriteJournal(JournalText(lines, kDoneMark), c.keepAlive);
    if (!o.Ok()) {
        failure = {DisplayText(), JournalFailureText(o)};
        return false;
    }
    // With journaled_ false, a later Undo leaves the "done" journal in place.
    journaled_ = false;
    return true;
}

std::vector<Path> StepList::Kept() const {
    std::vector<Path> kept;
    for (const auto& step : steps_)
        if (!step->Kept().empty()) kept.push_back(step->Kept());
    return kept;
}

bool StepList::Changed() const {
    for (std::size_t i = 0; i < begun_; ++i)
        if (steps_[i]->Changed()) return true;
    return false;
}

bool StepList::Undo(const StepContext& c, std::vector<Failure>* unrestored) {
    std::vector<JournalStep> begun;
    for (std::size_t i = 0; i < begun_; ++i) begun.push_back(steps_[i]->Line());
    std::vector<Failure> refused = HoldJournalFolders(c, begun);
    // With a refused folder, no step's Undo runs and all stays false, yet every step is still
    // released and the journal is kept.
    const bool held = refused.empty();
    if (!held && unrestored) unrestored->insert(unrestored->end(), refused.begin(), refused.end());
    bool all = held;
    // Counting down with i-- > 0 visits size-1 to 0 and does nothing on an empty list, with no
    // unsigned wraparound.
    for (std::size_t i = steps_.size(); i-- > 0;) {
        Step& step = *steps_[i];
        Failure failure;
        if (held && i < begun_ && !step.Undo(c, failure)) {
            all = false;
            if (unrestored) unrestored->push_back(std::move(failure));
        }
        step.Release(c);
    }
    if (all && journaled_) {
        Retried(c, [&] { return c.files.RemoveJournal(); });
        journaled_ = false;
    }
    Clear();
    return all;
}

void StepList::Drop(const StepContext& c, const Step* step) {
    for (auto it = steps_.begin(); it != steps_.end(); ++it) {
        if (it->get() != step) continue;
        (*it)->Release(c);
        steps_.erase(it);
        return;
    }
}

void StepList::Clear() {
    steps_.clear();
    begun_ = 0;
    journaled_ = false;
}

}  // namespace tamsork
