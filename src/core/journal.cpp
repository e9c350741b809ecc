#include "core/journal.h"

#include "core/confine.h"
#include "core/staging.h"

namespace tamsork {
namespace {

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
    if (path.size() <= root.size() || !SameAsciiCase(std::string_view(path).substr(0, root.size()), root)) return false;
    Path normal;
    return Confine(std::string_view(path).substr(root.size()), normal) == Escape::kNone &&
           normal == path.substr(root.size());
}

}  // namespace

std::string JournalText(const std::vector<Path>& folders, const std::vector<JournalLine>& lines, const char* state) {
    std::string text = std::string(state) + "\n";
    for (const Path& f : folders) text += std::string(kFolderLine) + "\t" + f + "\n";
    for (const JournalLine& l : lines) text += std::string(kFileLine) + "\t" + l.kept + "\t" + l.target + "\n";
    return text;
}


Journal ParseJournal(std::string_view text) {
    Journal journal;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (first) {
            journal.done = line == kDoneMark;
            if (!journal.done && line != kUndo) journal.ours = false;
            first = false;
            continue;
        }
        size_t tab1 = line.find('\t');
        if (tab1 != std::string_view::npos && line.substr(0, tab1) == kFolderLine) {
            std::string_view folder = line.substr(tab1 + 1);
            if (folder.empty() || folder.find('\t') != std::string_view::npos || folder.back() != '\\' ||
                !journal.lines.empty())
                journal.ours = false;
            else
                journal.folders.push_back(Path(folder));
            continue;
        }
        size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos || line.substr(0, tab1) != kFileLine ||
            line.find('\t', tab2 + 1) != std::string_view::npos || tab2 + 1 >= line.size()) {
            journal.ours = false;
            continue;
        }
        journal.lines.push_back({Path(line.substr(tab1 + 1, tab2 - tab1 - 1)), Path(line.substr(tab2 + 1))});
    }
    if (first) journal.ours = false;  // empty
    return journal;
}

bool JournalIsOurs(const Journal& journal, const Path& root, const Path& staging) {
    if (!journal.ours) return false;
    for (const Path& folder : journal.folders)
        if (!InsideFolder(folder, root) || SameAsciiCase(std::string_view(folder).substr(0, staging.size()), staging))
            return false;
    for (const JournalLine& line : journal.lines) {
        if (!InsideFolder(line.target, root)) return false;
        if (SameAsciiCase(std::string_view(line.target).substr(0, staging.size()), staging)) return false;
        if (line.kept.empty()) continue;
        if (line.kept.size() <= staging.size() ||
            !SameAsciiCase(std::string_view(line.kept).substr(0, staging.size()), staging))
            return false;
        // "<name>" or "<sub-folder>\<name>", both of our forms.
        std::string_view rest = std::string_view(line.kept).substr(staging.size());
        size_t cut = rest.find('\\');
        if (cut != std::string_view::npos && !IsStagingSubFolderName(rest.substr(0, cut))) return false;
        if (!IsRunFileName(cut == std::string_view::npos ? rest : rest.substr(cut + 1))) return false;
    }
    return true;
}

}  // namespace tamsork
