// The update run: what the Update button does. For each entry of the file
// list it names the file on the status line, asks about a backup where the
// entry wants one, keeps the installed file's copy under "backup." and puts
// the new file in place, then reports what could not be done.
#pragma once

#include <functional>

#include "core/codepage.h"
#include "core/fields.h"
#include "core/files.h"
#include "core/path.h"
#include "core/text.h"

namespace tamsork {

// Called now and then during a long file operation so that the window keeps
// answering (repaints, the system does not call it "not responding").
using KeepAlive = std::function<void()>;

// What the run needs of the files, besides FileExists of the file system.
// Every path is UTF-8.
class UpdateFiles : public FileSystem {
public:
    // The folder of the running program, ending with its separator. Asked
    // anew for every entry.
    virtual Path ProgramFolder() = 0;

    // True only when both files could be read to the end and hold exactly the
    // same bytes. A file that can't be opened or read makes it false.
    virtual bool SameContent(const Path& a, const Path& b, const KeepAlive& keepAlive) = 0;

    // Replaces target (present or not) with a complete copy of source, in one
    // step: until that step target is as it was, and a copy that fails or is
    // cut short leaves no other file behind. The target's folder is never
    // created. Returns true on success; otherwise false, with reason set to
    // the system's message for the error. keepAlive is called between parts
    // of a long copy.
    virtual bool CopyReplace(const Path& source, const Path& target, const KeepAlive& keepAlive,
                             DisplayText& reason) = 0;
};

// The answers of the backup question, numbered as Windows numbers them.
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;
constexpr int kAnswerCancel = 2;

// What the window shows and asks during the run.
class UpdateView {
public:
    virtual ~UpdateView() = default;

    // The status line, shown at once.
    virtual void SetStatus(const DisplayText& text) = 0;
    // The progress bar's range; the position is not moved. min == max is fine.
    virtual void SetProgressRange(int min, int max) = 0;
    virtual void SetProgress(int position) = 0;
    // The modal backup question; returns kAnswerYes, kAnswerNo or
    // kAnswerCancel (also for Escape and for closing it).
    virtual int AskBackup(const DisplayText& question) = 0;
    // The error box listing the entries that could not be updated.
    virtual void ReportFailures(const DisplayText& message) = 0;
    virtual void SetUpdateEnabled(bool enabled) = 0;
    // Lets the window handle what is waiting for it.
    virtual void KeepAlive() = 0;
};

// Runs the update over the file list of fields: each entry's target is
// TargetPrefix(AppPath, its sub-path) and its name, both decoded from code
// page 932, and the new file is the name in the program folder. Does nothing
// at all when fields.AppPath is empty. Exceptions of the files or the view pass through
// and abandon the rest of the run, leaving the Update button as it is.
void RunUpdate(const FormFields& fields, UpdateFiles& files, UpdateView& view, const CodePage& cp);

}  // namespace tamsork
