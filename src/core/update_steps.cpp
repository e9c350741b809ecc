#include "core/update_steps.h"

#include <utility>

namespace tamsork {
namespace {

// About two seconds of tries for a hold that may pass.
constexpr int kTries = 20;
constexpr int kPause = 100;  // milliseconds between tries

Failure FolderFailure(const Path& folder, const Outcome& o) {
    return {DisplayText().Utf8(folder), ReasonText(o, ParentOf(folder))};
}

}  // namespace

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
    if (r.Ok()) {
        r = Retried(c, [&] { return c.files.PutInPlace(source_, staged_, target_, marks_, c.keepAlive); });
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
    Outcome o = Retried(c, [&] { return c.files.Restore(kept_, target_); });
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
    if (r.Ok()) r = Retried(c, [&] { return c.files.Remove(target_); });
    if (r.Ok()) return true;
    failure = {name_, ReasonText(r, FolderOf(target_))};
    return false;
}

bool RemoveFile::Undo(const StepContext& c, Failure& failure) {
    if (!touched_) return true;
    Outcome o = Retried(c, [&] { return c.files.Restore(kept_, target_); });
    if (o.Ok()) return true;
    failure = {name_, ReasonText(o, FolderOf(target_))};
    return false;
}

// --- RemoveFolder ---

RemoveFolder::RemoveFolder(Path folder) : folder_(std::move(folder)) {}

JournalStep RemoveFolder::Line() const { return {JournalStep::kRemovedFolder, Path(), folder_}; }

bool RemoveFolder::Do(const StepContext& c, Failure& failure) {
    Outcome o = Retried(c, [&] { return c.files.RemoveFolder(folder_); });
    if (o.Ok() && !c.files.FolderExists(folder_)) {
        removed_ = true;
        return true;
    }
    // Something came into it meanwhile: it stays, held again.
    if (o.Ok()) o = c.files.PinFolder(folder_);
    if (o.Ok()) return true;
    failure = FolderFailure(folder_, o);
    return false;
}

bool RemoveFolder::Undo(const StepContext& c, Failure& failure) {
    if (!removed_ || c.files.FolderExists(folder_)) return true;
    Outcome o = Retried(c, [&] { return c.files.MakeFolder(folder_); });
    if (o.Ok()) return true;
    failure = FolderFailure(folder_, o);
    return false;
}

// --- MakeFolder ---

MakeFolder::MakeFolder(Path folder) : folder_(std::move(folder)) {}

JournalStep MakeFolder::Line() const { return {JournalStep::kMadeFolder, Path(), folder_}; }

bool MakeFolder::Do(const StepContext& c, Failure& failure) {
    Outcome o = Retried(c, [&] { return c.files.MakeFolder(folder_); });
    if (!o.Ok()) {
        failure = FolderFailure(folder_, o);
        return false;
    }
    made_ = true;
    return true;
}

bool MakeFolder::Undo(const StepContext& c, Failure& failure) {
    if (!made_) return true;
    Outcome o = Retried(c, [&] { return c.files.RemoveFolder(folder_); });
    if (o.Ok()) return true;
    failure = FolderFailure(folder_, o);
    return false;
}

// --- from the journal ---

std::unique_ptr<Step> StepFromLine(const JournalStep& line) {
    switch (line.kind) {
    case JournalStep::kFile: {
        const Path folder = FolderOf(line.path);
        auto put = std::make_unique<PutFile>(DisplayText().Utf8(line.path.substr(folder.size())), Path(), line.path,
                                             !line.kept.empty(), false, false);
        put->kept_ = line.kept;
        put->touched_ = true;
        return put;
    }
    case JournalStep::kMadeFolder: {
        auto make = std::make_unique<MakeFolder>(line.path);
        make->made_ = true;
        return make;
    }
    case JournalStep::kRemovedFolder:
        break;
    }
    auto remove = std::make_unique<RemoveFolder>(line.path);
    remove->removed_ = true;
    return remove;
}

}  // namespace tamsork
