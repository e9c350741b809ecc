// The checks of tamsork-check: an update folder's init.ini read exactly as
// tamsork reads it, and the traps in it that silently lose a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/fields.h"
#include "core/files.h"
#include "core/text.h"

namespace tamsork {

// The language of the checker's own texts.
enum class Language { Japanese, English };

// One trap found in the file.
struct Finding {
    std::string_view code;  // a stable tag ("dup-key"), the same in every language
    std::int32_t line;      // 1-based line of init.ini; 0 when it concerns the whole file
    DisplayText message;
};

struct CheckReport {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Read;
    AnsiString iniPath;                   // the path as tamsork composes it
    DisplayText error;                    // Missing, Unreadable: what went wrong
    AnsiString caption;                   // INIT/TITLE
    std::unique_ptr<FormFields> fields;   // as tamsork fills them
    std::vector<AnsiString> keyPaths;     // uninstall key names searched, in order
    std::vector<bool> present;            // per file list entry: the new file is in the folder
    std::vector<Finding> findings;        // in the order of their lines, whole-file ones last
};

// Reads programFolder + "\init.ini" (programFolder ends with its separator)
// through files, as tamsork does, and checks it. Never throws for content;
// a file that is missing or can't be read gives a report of that status.
CheckReport CheckUpdateFolder(const AnsiString& programFolder, FileSystem& files, const CodePage& cp,
                              Language language);

// The report as lines of text: what tamsork will show and search, the file
// list, then one line per finding ("init.ini:<line>: [<code>] <message>")
// and a summary.
std::vector<DisplayText> FormatReport(const CheckReport& report, std::string_view folder,
                                      Language language);

}  // namespace tamsork
