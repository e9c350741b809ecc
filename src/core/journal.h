// The journal of a run, in the install's staging folder: what a killed run
// left to undo, or, once the update stands, what is left to remove.
//
// A first line "undo" (the run is putting files in place: a
// killed run is undone) or "done" (the update stands: only the kept
// originals are left to remove), then one line per step, in the order the
// run takes them, its kind first:
//  - "file\t<kept>\t<target>\n": a file replaced, made or removed, kept
//    empty when the target was absent (a file removed is kept as a file
//    replaced is);
//  - "rmfolder\t<folder>\n": a folder of the old build removed where it was
//    empty once the files were removed;
//  - "folder\t<folder>\n": a folder the run makes, shallow ones first.
// A killed run is undone step by step from the last line back: its files
// put back, its folders removed (where empty), the removed folders made
// again. Journals of earlier versions (the made folders first, then the
// files) read the same way. Paths hold neither tabs nor line breaks; a
// folder ends with its separator.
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
inline constexpr char kRemovedFolderLine[] = "rmfolder";

struct JournalStep {
    enum Kind { kFile, kMadeFolder, kRemovedFolder };
    Kind kind = kFile;
    Path kept;  // kFile: where the original is kept; empty: the target was absent
    Path path;  // kFile: the target; else the folder
};

struct Journal {
    bool ours = true;  // every line read as one that we write
    bool done = false;
    std::vector<JournalStep> steps;  // in the order the run took them
};

// The journal's text: state (kUndo or kDoneMark), then the steps.
std::string JournalText(const std::vector<JournalStep>& steps, const char* state);

// Reads text; a line not of our forms makes ours false.
Journal ParseJournal(std::string_view text);

// True when every line of journal is one a run may play back: its target
// or folder inside the install folder (root) and outside the staging
// folder, a kept name one of ours in the staging folder or in one of its
// sub-folders.
bool JournalIsOurs(const Journal& journal, const Path& root, const Path& staging);

// Every folder that the undo of steps works in, each once, in the order
// first named: the folder of each target and of each kept original, and
// each folder line's own. Each ends with its separator.
std::vector<Path> JournalFolders(const std::vector<JournalStep>& steps);

}  // namespace tamsork
