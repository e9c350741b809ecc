#include "core/update_recovery.h"

#include <string>
#include <utility>

#include "core/journal.h"
#include "core/staging.h"
#include "core/update_runner.h"

namespace tamsork {

Recovered PlayBackJournal(const StepContext& c, const Path& root, const Path& staging,
                          const std::function<void()>& notOurs) {
    Recovered result;
    std::string text;
    if (!c.files.ReadJournal(text)) return result;
    Journal journal = ParseJournal(text);
    if (!JournalIsOurs(journal, root, staging)) {
        // Not played back: it names what we would never write.
        if (notOurs) notOurs();
        journal.steps.clear();
        journal.done = true;
        result.what = Recovered::kNotOurs;
    } else if (std::vector<Failure> refused = HoldJournalFolders(c, journal.steps); !refused.empty()) {
        // Played back through a link, it would change what lies elsewhere.
        result.what = Recovered::kRefused;
        result.unrestored = std::move(refused);
        return result;
    }
    // The same steps as the killed run's, undone the same way; once it
    // stood, only its kept originals are left to remove.
    StepList steps = StepList::FromJournal(journal);
    if (journal.done) {
        for (const Path& kept : steps.Kept()) {
            Retried(c, [&] { return c.files.RemoveKept(kept, c.keepAlive); });
            result.changed = true;
        }
        Retried(c, [&] { return c.files.RemoveJournal(); });
        if (result.what == Recovered::kNothing) result.what = Recovered::kFinished;
        return result;
    }
    result.what = steps.Undo(c, &result.unrestored) ? Recovered::kPutBack : Recovered::kStuck;
    result.changed = !journal.steps.empty();
    return result;
}

Recovered RecoverInstall(const Path& install, UpdateFiles& files, const KeepAlive& keepAlive) {
    const Path staging = StagingFolderOf(install);
    if (!files.FolderExists(install) || !files.FolderExists(staging)) return {};
    if (!files.OpenStaging(install).Ok()) {
        files.CloseStaging();
        return {};
    }
    StepContext c{files, keepAlive, nullptr, Path()};
    Recovered result = PlayBackJournal(c, TargetPrefix(install, Path()), staging, nullptr);
    // Kept originals still needed stay.
    if (result.what != Recovered::kStuck && result.what != Recovered::kRefused) files.RemoveLeftovers(staging);
    files.CloseStaging();
    return result;
}

}  // namespace tamsork
