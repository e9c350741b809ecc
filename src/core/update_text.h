// The words of the update run: the backup question, the report of what
// could not be done, the reasons of file operations, the free space.
#pragma once

#include <cstdint>
#include <vector>

#include "core/path.h"
#include "core/text.h"
#include "core/update.h"

namespace tamsork {

extern const char kNotDone[];        // "アップデートは行われませんでした。"
extern const char kHeading[];        // "次のファイルをアップデートできませんでした。"
extern const char kNothingChanged[]; // "ファイルは何も変更されていません。"

// The backup question of the entry name (code page 932).
DisplayText Question(const AnsiString& name);

// Bytes in MB (MiB), rounded up, at least 1.
std::uint64_t Megabytes(std::uint64_t bytes);

// One line of the report: the entry's name (code page 932 as init.ini
// writes it, or a name taken from a path) and why.
struct Failure {
    DisplayText name;
    DisplayText reason;
};

Failure EntryFailure(const AnsiString& name, DisplayText reason);

// The heading, the install folder once (every line's file lies in it)
// unless install is empty, a line per failure ("name: reason", or the
// reason alone for a failure of no file), and kNothingChanged where asked.
DisplayText Report(const std::vector<Failure>& failures, const char* heading, bool nothingChanged,
                   const Path& install);

// The volume's name as the folder on it spells it, where the folder begins
// with it but for the case of ASCII letters (the files name volumes in upper
// case, to compare them); else as given.
Path VolumeAsSpelt(const Path& volume, const Path& folder);

// A volume without the space that the run needs there (bytes): the drive
// and the space, not a file.
DisplayText SpaceText(const Outcome& o, const Path& volume, std::uint64_t bytes);

// The journal could not be written.
DisplayText JournalFailureText(const Outcome& o);

}  // namespace tamsork
