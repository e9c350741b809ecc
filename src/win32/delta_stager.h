// A staged copy made by applying a binary delta onto the installed file
// (core/delta_apply.h), on a writer thread of win32/staging_writers.h.
//
// The installed file is opened once, as it stands: a link at its name is
// opened itself and refused, so is a file not at its place (IsTheFileAt,
// win32/files.h), and no one may write, rename or delete it while it is
// read (its folder is pinned by the run). Each delta file is opened to be
// read as the update folder's files are (OpenToReadAt). The copy is made as
// the copier makes one (win32/copier.h): created new, marked for deletion
// on close until it is complete and flushed, every byte counted and hashed
// as it is written, then handed over open as a copy is; a try that fails
// empties it, and where no delta is applied it is gone.
#pragma once

#include <windows.h>

#include <vector>

#include "core/delta_apply.h"
#include "core/path.h"
#include "core/update_files.h"
#include "win32/copier.h"
#include "win32/files.h"
#include "win32/handles.h"

namespace tamsork {

class DeltaStager {
public:
    // installed must be the file at installedPlace, each delta file one at
    // deltaPlace.
    DeltaStager(Path installed, Place installedPlace, std::vector<UpdateFiles::DeltaSource> deltas,
                Place deltaPlace);

    // Makes dest from the installed file and the deltas, watched as a copy
    // is (watch.hash, watch.written, watch.allWritten once the result is
    // whole). ERROR_SUCCESS once it ran, Applied() saying how, with held the
    // new file's handle (by us alone, delete access) where a delta was
    // Applied, else left invalid (no dest then); else why the system
    // stopped it (dest gone then).
    DWORD Stage(const Path& dest, const CopyWatch& watch, FileHandle* held) noexcept;
    // After Stage: how it ended.
    const DeltaApplied& Applied() const { return applied_; }

private:
    Path installed_;
    Place installedPlace_;
    std::vector<UpdateFiles::DeltaSource> deltas_;
    Place deltaPlace_;
    DeltaApplied applied_;
};

}  // namespace tamsork
