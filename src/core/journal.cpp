/*
 * Writes, reads and checks the run journal whose line format journal.h sets out. JournalText turns
 * a run's steps into text under a state line. ParseJournal reads such text back, keeping every
 * step it can read and clearing ours at any line it cannot. JournalIsOurs then checks each read
 * step's paths against the install and staging folders before a run plays them back, and
 * JournalFolders lists the folders that playback works in.
 */
#include "core/journal.h"

#include <set>

#include "core/confine.h"
#include "core/staging.h"

namespace tamsork {
namespace {

// Equal only when the lengths match and each byte matches after folding A to Z to lower case;
// every other byte, including those of multibyte characters, must be identical.
bool SameAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// True when path is root followed by a confined, already normal sub-path
// that names something (not root itself).
bool InsideFolder(const Path& path, const Path& root) {
    // The prefix compares with ASCII case folded. The rest must come back from Confine with no
    // escape and unchanged, so a sub-path that Confine would rewrite is refused rather than
    // reinterpreted.
    if (path.size() <= root.size() || !SameAsciiCase(std::string_view(path).substr(0, root.size()), root)) return false;
    Path normal;
    return Confine(std::string_view(path).substr(root.size()), normal) == Escape::kNone &&
           normal == path.substr(root.size());
}

}  // namespace

std::string JournalText(const std::vector<JournalStep>& steps, const char* state) {
    std::string text = std::string(state) + "\n";
    for (const JournalStep& s : steps) {
        switch (s.kind) {
        case JournalStep::kFile:
            text += std::string(kFileLine) + "\t" + s.kept + "\t" + s.path + "\n";
            break;
        case JournalStep::kMadeFolder:
            text += std::string(kFolderLine) + "\t" + s.path + "\n";
            break;
        case JournalStep::kRemovedFolder:
            text += std::string(kRemovedFolderLine) + "\t" + s.path + "\n";
            break;
        }
    }
    return text;
}

Journal ParseJournal(std::string_view text) {
    Journal journal;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The state line: "done" sets done; anything other than "done" or "undo" marks the journal
        // as not ours, but the steps after it are still read.
        if (first) {
            journal.done = line == kDoneMark;
            if (!journal.done && line != kUndo) journal.ours = false;
            first = false;
            continue;
        }
        size_t tab1 = line.find('\t');
        std::string_view kind = line.substr(0, tab1);
        // A folder line needs exactly one tab and a non-empty folder ending with a separator;
        // "folder\tC:\Game\data\" gives a kMadeFolder step for "C:\Game\data\".
        if (tab1 != std::string_view::npos && (kind == kFolderLine || kind == kRemovedFolderLine)) {
            std::string_view folder = line.substr(tab1 + 1);
            if (folder.empty() || folder.find('\t') != std::string_view::npos || folder.back() != '\\') {
                journal.ours = false;
                continue;
            }
            JournalStep step;
            step.kind = kind == kFolderLine ? JournalStep::kMadeFolder : JournalStep::kRemovedFolder;
            step.path = Path(folder);
            journal.steps.push_back(std::move(step));
            continue;
        }
        // A file line needs exactly two tabs and a non-empty target, while its kept part may be
        // empty. Any other line, an empty one included, clears ours and is skipped, and reading
        // goes on.
        size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos || kind != kFileLine ||
            line.find('\t', tab2 + 1) != std::string_view::npos || tab2 + 1 >= line.size()) {
            journal.ours = false;
            continue;
        }
        JournalStep step;
        // step.kind keeps its default kFile. For "file\t\tC:\Game\a.txt", tab1 is 4 and tab2 is 5,
        // so kept is empty and the target is "C:\Game\a.txt".
        step.kept = Path(line.substr(tab1 + 1, tab2 - tab1 - 1));
        step.path = Path(line.substr(tab2 + 1));
        journal.steps.push_back(std::move(step));
    }
    if (first) journal.ours = false;  // empty
    return journal;
}

bool JournalIsOurs(const Journal& journal, const Path& root, const Path& staging) {
    if (!journal.ours) return false;
    auto inStaging = [&](const Path& path) {
        return SameAsciiCase(std::string_view(path).substr(0, staging.size()), staging);
    };
    for (const JournalStep& step : journal.steps) {
        if (!InsideFolder(step.path, root) || inStaging(step.path)) return false;
        if (step.kind != JournalStep::kFile || step.kept.empty()) continue;
        if (step.kept.size() <= staging.size() || !inStaging(step.kept)) return false;
        // "<name>" or "<sub-folder>\<name>", both of our forms.
        std::string_view rest = std::string_view(step.kept).substr(staging.size());
        // Only the first separator splits rest: what precedes it must be a staging sub-folder name
        // and all that follows it a run file name; with no separator, all of rest is the run file
        // name.
        size_t cut = rest.find('\\');
        if (cut != std::string_view::npos && !IsStagingSubFolderName(rest.substr(0, cut))) return false;
        if (!IsRunFileName(cut == std::string_view::npos ? rest : rest.substr(cut + 1))) return false;
    }
    return true;
}

std::vector<Path> JournalFolders(const std::vector<JournalStep>& steps) {
    std::vector<Path> folders;
    std::set<Path> seen;
    auto add = [&](const Path& folder) {
        // The set skips a folder already listed while the vector keeps first-named order; an empty
        // FolderOf result is dropped.
        if (!folder.empty() && seen.insert(folder).second) folders.push_back(folder);
    };
    for (const JournalStep& step : steps) {
        if (step.kind != JournalStep::kFile) {
            add(step.path);
            continue;
        }
        add(FolderOf(step.path));
        if (!step.kept.empty()) add(FolderOf(step.kept));
    }
    return folders;
}

}  // namespace tamsork
