#include "core/update_steps.h"

#include <utility>

namespace tamsork {
namespace {

// About two seconds of tries for a hold that may pass.
constexpr int kTries = 20;
constexpr int kPause = 100;  // milliseconds between tries

}  // namespace

Outcome HeldRestore(const StepContext& c, const Path& kept, const Path& target) {
    if (!kept.empty() && !c.files.FileExists(kept)) return {};  // never kept, or put back already
    Outcome o = c.files.HoldFolder(FolderOf(target));
    if (o.Ok() && !kept.empty()) o = c.files.HoldFolder(FolderOf(kept));
    if (o.Ok()) o = Retried(c, [&] { return c.files.Restore(kept, target); });
    return o;
}

Path ParentOf(const Path& path) {
    return FolderOf(!path.empty() && path.back() == '\\' ? path.substr(0, path.size() - 1) : path);
}

Outcome Retried(const StepContext& c, const std::function<Outcome()>& op) {
    Outcome o = op();
    for (int i = 1; i < kTries && !o.Ok() && o.retry; ++i) {
        c.keepAlive();
        c.files.Wait(kPause);
        o = op();
    }
    return o;
}

// --- PutFile ---

PutFile::PutFile(DisplayText name, Path source, Path target, bool existed, bool backup, bool inPlace)
    : name_(std::move(name)), source_(std::move(source)), target_(std::move(target)), existed_(existed),
      backup_(backup), inPlace_(inPlace) {}

Failure PutFile::FailureOf(const Outcome& o) const {
    DisplayText reason = ReasonText(o, FolderOf(target_));
    return {name_, backup_ ? BackupFailedText(reason) : reason};
}

JournalStep PutFile::Line() const { return {JournalStep::kFile, kept_, target_}; }

void PutFile::Prepare(UpdateFiles& files) {
    if (existed_) kept_ = files.KeptName(target_);
}

bool PutFile::Do(const StepContext& c, Failure& failure) {
    c.keepAlive();  // each file a few short calls: the window answers between them
    touched_ = true;
    Outcome r;
    if (existed_ && !carried_) marks_ = c.files.MarksOf(target_);
    if (existed_) r = Retried(c, [&] { return c.files.MoveAside(target_, kept_, inPlace_); });
    changed_ = existed_ && r.Ok();
    if (r.Ok()) {
        r = Retried(c, [&] { return c.files.PutInPlace(source_, staged_, target_, marks_, c.keepAlive); });
        changed_ = changed_ || r.Ok() || inPlace_;  // written over in place, even in part
        if (r.Ok() && inPlace_ && !backup_ && c.asListed && !c.asListed(target_)) {
            failure = {name_, WrittenHashText(c.manifestName)};
            return false;
        }
    }
    if (!r.Ok()) {
        failure = FailureOf(r);
        return false;
    }
    staged_.clear();  // it is the target now
    return true;
}

bool PutFile::Undo(const StepContext& c, Failure& failure) {
    if (!touched_) return true;
    // A file that was absent, in a folder that is not (yet) there: nothing
    // of it was put in place.
    if (kept_.empty() && !c.files.FolderExists(FolderOf(target_))) return true;
    Outcome o = HeldRestore(c, kept_, target_);
    if (o.Ok()) return true;
    failure = {name_, ReasonText(o, FolderOf(target_))};
    return false;
}

void PutFile::Release(const StepContext& c) {
    if (!staged_.empty()) Retried(c, [&] { return c.files.Remove(staged_); });
}

// --- RemoveFile ---

RemoveFile::RemoveFile(DisplayText name, Path target, bool inPlace)
    : name_(std::move(name)), target_(std::move(target)), inPlace_(inPlace) {}

JournalStep RemoveFile::Line() const { return {JournalStep::kFile, kept_, target_}; }

void RemoveFile::Prepare(UpdateFiles& files) { kept_ = files.KeptName(target_); }

bool RemoveFile::Do(const StepContext& c, Failure& failure) {
    c.keepAlive();
    touched_ = true;
    Outcome r = Retried(c, [&] { return c.files.MoveAside(target_, kept_, inPlace_); });
    changed_ = r.Ok();
    if (r.Ok()) r = Retried(c, [&] { return c.files.Remove(target_); });
    if (r.Ok()) return true;
    failure = {name_, ReasonText(r, FolderOf(target_))};
    return false;
}

bool RemoveFile::Undo(const StepContext& c, Failure& failure) {
    if (!touched_) return true;
    Outcome o = HeldRestore(c, kept_, target_);
    if (o.Ok()) return true;
    failure = {name_, ReasonText(o, FolderOf(target_))};
    return false;
}

// --- folder steps ---

FolderStep::FolderStep(JournalStep::Kind kind, Path folder, FolderOp undo)
    : folder_(std::move(folder)), kind_(kind), undo_(undo) {}

JournalStep FolderStep::Line() const { return {kind_, Path(), folder_}; }

Outcome FolderStep::Tried(const StepContext& c, FolderOp op) const {
    return Retried(c, [&] { return (c.files.*op)(folder_); });
}

bool FolderStep::Report(const Outcome& o, Failure& failure) const {
    if (o.Ok()) return true;
    failure = {DisplayText().Utf8(folder_), ReasonText(o, ParentOf(folder_))};
    return false;
}

bool FolderStep::Undo(const StepContext& c, Failure& failure) {
    if (!done_ || AsBefore(c)) return true;
    return Report(Tried(c, undo_), failure);
}

RemoveFolder::RemoveFolder(Path folder)
    : FolderStep(JournalStep::kRemovedFolder, std::move(folder), &UpdateFiles::MakeFolder) {}

bool RemoveFolder::Do(const StepContext& c, Failure& failure) {
    Outcome o = Tried(c, &UpdateFiles::RemoveFolder);
    if (o.Ok() && !c.files.FolderExists(folder_)) {
        done_ = true;
        return true;
    }
    // Something came into it meanwhile: it stays, held again.
    if (o.Ok()) o = c.files.PinFolder(folder_);
    return Report(o, failure);
}

// Never removed: a step of a killed run's journal whose folder is there,
// held. A folder this run removed is made new on undo: one that stands at
// its name then (a link, a folder another program made) is refused.
bool RemoveFolder::AsBefore(const StepContext& c) const {
    return journaled_ && c.files.FolderExists(folder_) && c.files.HoldFolder(folder_).Ok();
}

MakeFolder::MakeFolder(Path folder)
    : FolderStep(JournalStep::kMadeFolder, std::move(folder), &UpdateFiles::RemoveFolder) {}

bool MakeFolder::Do(const StepContext& c, Failure& failure) {
    Outcome o = Tried(c, &UpdateFiles::MakeFolder);
    done_ = o.Ok();
    return Report(o, failure);
}

// --- from the journal ---

std::unique_ptr<Step> StepFromLine(const JournalStep& line) {
    if (line.kind == JournalStep::kFile) {
        const Path folder = FolderOf(line.path);
        auto put = std::make_unique<PutFile>(DisplayText().Utf8(line.path.substr(folder.size())), Path(), line.path,
                                             !line.kept.empty(), false, false);
        put->kept_ = line.kept;
        put->touched_ = true;
        return put;
    }
    std::unique_ptr<FolderStep> folder;
    if (line.kind == JournalStep::kMadeFolder)
        folder = std::make_unique<MakeFolder>(line.path);
    else
        folder = std::make_unique<RemoveFolder>(line.path);
    folder->done_ = true;
    folder->journaled_ = true;
    return folder;
}

}  // namespace tamsork
