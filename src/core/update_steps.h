// The steps of the update run that change the install: each one change,
// done and undone through UpdateFiles, and written as one line of the
// journal (core/journal.h). The run builds them (core/update.cpp) and the
// list runs them (core/update_runner.h); recovery builds the same steps from
// a killed run's journal (StepsFromJournal) and undoes them the same way.
//
// The kinds:
//  - PutFile: a new file (or the backup of an installed one: a put whose
//    source is the installed file) put in place of its target; the present
//    target gets its kept name first. The staged copy is attached by the
//    staging; none where the file is written over in place.
//  - RemoveFile: a file of the old build removed, kept under its kept name
//    until the update stands.
//  - RemoveFolder: a folder of the old build removed where it is empty by
//    then; undone by making it again.
//  - MakeFolder: a new folder made; undone by removing it where empty.
//
// Every undo may be asked of a step that was begun but not finished (a
// failure half-way, or a kill): each tolerates what is not (yet) there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/journal.h"
#include "core/path.h"
#include "core/text.h"
#include "core/update_files.h"
#include "core/update_text.h"

namespace tamsork {

// What every step works with.
struct StepContext {
    UpdateFiles& files;
    const KeepAlive& keepAlive;
    // With a manifest: true where the bytes last written for a target are
    // those its "file" line lists (UpdateFiles::WrittenHash); null without.
    std::function<bool(const Path& target)> asListed;
    Path manifestName;  // with a manifest: its name, for the text of bytes not as listed
};

// Runs op, and again for about two seconds while it fails with a hold that
// may pass (Outcome::retry).
Outcome Retried(const StepContext& c, const std::function<Outcome()>& op);

// The undo of a file: kept (where it is there) put back in place of target,
// or, kept empty, target removed (UpdateFiles::Restore), once the folders of
// both are held (UpdateFiles::HoldFolder): nothing is put back into, or
// taken from, a folder that isn't (a link, a folder not there).
Outcome HeldRestore(const StepContext& c, const Path& kept, const Path& target);

class Step {
public:
    virtual ~Step() = default;

    // The line of the journal that undoes this step.
    virtual JournalStep Line() const = 0;
    // Called once before the journal is written: a step that keeps a file
    // takes its kept name.
    virtual void Prepare(UpdateFiles& files) { (void)files; }
    // Does the step; false with the player's line in failure. A step that
    // failed counts as begun: it is undone with the rest.
    virtual bool Do(const StepContext& c, Failure& failure) = 0;
    // Undoes what Do did, or the part of it that was done; false with the
    // player's line in failure where something could not be put back.
    // Repeating it does no harm.
    virtual bool Undo(const StepContext& c, Failure& failure) = 0;
    // Lets go of what the step holds that is none of the install's (a
    // staged copy never put in place). Repeating it does no harm.
    virtual void Release(const StepContext& c) { (void)c; }
    // The original kept while the run lasts, to be removed once the update
    // stands; empty where none is.
    virtual Path Kept() const { return Path(); }
    // True once Do changed something of the install, undone since or not (a
    // file moved aside or written over, a folder removed or made); false for
    // a step read from a journal, whose doing is not known.
    virtual bool Changed() const { return false; }
};

class PutFile : public Step {
public:
    // name: the entry's, for the report; existed: the target is there now;
    // backup: the target is the backup of the entry's installed file
    // (source), whose bytes no manifest lists; inPlace: it is written over
    // itself (UpdateFiles::TargetPlan).
    PutFile(DisplayText name, Path source, Path target, bool existed, bool backup, bool inPlace);

    const DisplayText& Name() const { return name_; }
    const Path& Source() const { return source_; }
    const Path& Target() const { return target_; }
    bool Backup() const { return backup_; }
    bool InPlace() const { return inPlace_; }
    // The staged copy (none where the file is written over in place).
    void Attach(Path staged) { staged_ = std::move(staged); }
    // The marks the file put in place gets (UpdateFiles::MarksOf): a
    // backup's are those of the installed file it copies; else they are
    // taken from the file it replaces, as it is moved aside.
    void Carry(std::uint32_t marks) {
        marks_ = marks;
        carried_ = true;
    }
    const Path& Staged() const { return staged_; }
    // The player's line for a failure of this file.
    Failure FailureOf(const Outcome& o) const;

    JournalStep Line() const override;
    void Prepare(UpdateFiles& files) override;
    bool Do(const StepContext& c, Failure& failure) override;
    bool Undo(const StepContext& c, Failure& failure) override;
    void Release(const StepContext& c) override;
    Path Kept() const override { return kept_; }
    bool Changed() const override { return changed_; }

private:
    DisplayText name_;
    Path source_, target_;
    Path staged_;
    Path kept_;
    bool existed_;
    bool backup_;
    bool inPlace_;
    std::uint32_t marks_ = 0;
    bool carried_ = false;  // marks_ given by Carry
    bool touched_ = false;  // MoveAside or PutInPlace was tried
    bool changed_ = false;

    friend std::unique_ptr<Step> StepFromLine(const JournalStep& line);
};

class RemoveFile : public Step {
public:
    RemoveFile(DisplayText name, Path target, bool inPlace);

    JournalStep Line() const override;
    void Prepare(UpdateFiles& files) override;
    bool Do(const StepContext& c, Failure& failure) override;
    bool Undo(const StepContext& c, Failure& failure) override;
    Path Kept() const override { return kept_; }
    bool Changed() const override { return changed_; }

private:
    DisplayText name_;
    Path target_;
    Path kept_;
    bool inPlace_;
    bool touched_ = false;
    bool changed_ = false;
};

// A step on one folder, named alone in its journal line. Once done, it is
// undone by the opposite folder operation.
class FolderStep : public Step {
public:
    JournalStep Line() const override;
    bool Undo(const StepContext& c, Failure& failure) override;
    bool Changed() const override { return done_ && !journaled_; }

protected:
    using FolderOp = Outcome (UpdateFiles::*)(const Path& folder);

    // kind: its journal line's; undo: the operation that undoes it.
    FolderStep(JournalStep::Kind kind, Path folder, FolderOp undo);
    // Does op on the folder, again while it fails with a hold that may pass.
    Outcome Tried(const StepContext& c, FolderOp op) const;
    // True where o is ok; else false with the player's line for it in
    // failure.
    bool Report(const Outcome& o, Failure& failure) const;
    // Where the undo of a done step finds nothing to do (the folder is as it
    // was already); by default never.
    virtual bool AsBefore(const StepContext& c) const {
        (void)c;
        return false;
    }

    Path folder_;
    bool done_ = false;  // the step's own operation happened: undone on undo
    bool journaled_ = false;  // read from a killed run's journal: done_ only maybe

private:
    JournalStep::Kind kind_;
    FolderOp undo_;
    friend std::unique_ptr<Step> StepFromLine(const JournalStep& line);
};

class RemoveFolder : public FolderStep {
public:
    explicit RemoveFolder(Path folder);

    bool Do(const StepContext& c, Failure& failure) override;

private:
    bool AsBefore(const StepContext& c) const override;
};

class MakeFolder : public FolderStep {
public:
    explicit MakeFolder(Path folder);

    bool Do(const StepContext& c, Failure& failure) override;
};

// The step that one line of a journal undoes, as begun and not known to be
// finished: its undo puts back whatever of it was done.
std::unique_ptr<Step> StepFromLine(const JournalStep& line);

// The folder that holds path (a file's, or a folder's ending with its
// separator).
Path ParentOf(const Path& path);

}  // namespace tamsork
