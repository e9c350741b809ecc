// The journal of a run, in the install's staging folder: what a killed run
// left to undo, or, once the update stands, what is left to remove.
//
// A first line "undo" (the run is putting files in place: a
// killed run is undone) or "done" (the update stands: only the kept
// originals are left to remove), then one line per change, its kind first:
// "folder\t<folder>\n" for each folder the run makes, shallow ones first,
// then "file\t<kept>\t<target>\n" for each file, kept empty when the target
// was absent (a file removed is kept as a file replaced is). Paths hold
// neither tabs nor line breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/path.h"

namespace tamsork {

inline constexpr char kUndo[] = "undo";
inline constexpr char kDoneMark[] = "done";
inline constexpr char kFileLine[] = "file";
inline constexpr char kFolderLine[] = "folder";

struct JournalLine {
    Path kept, target;
};

struct Journal {
    bool ours = true;  // every line read as one that we write
    bool done = false;
    std::vector<Path> folders;
    std::vector<JournalLine> lines;
};

// The journal's text: state (kUndo or kDoneMark), the folders, the lines.
std::string JournalText(const std::vector<Path>& folders, const std::vector<JournalLine>& lines, const char* state);

// Reads text; a line not of our forms makes ours false.
Journal ParseJournal(std::string_view text);

// True when every line of journal is one a run may play back: its target
// inside the install folder (root), its kept name one of ours in the staging
// folder or in one of its sub-folders.
bool JournalIsOurs(const Journal& journal, const Path& root, const Path& staging);

}  // namespace tamsork
