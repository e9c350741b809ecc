// Rules of the update run about its entries as a whole, before anything is
// asked or changed: targets that [FILES] and [DELETE] both name, new files
// missing from the update folder, and which folders of [DELETE] are empty
// once its files are gone.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/fields.h"
#include "core/path.h"
#include "core/update_files.h"
#include "core/update_text.h"

namespace tamsork {

// The name by which Windows compares path (core/name_case.h), the final
// separator of a folder dropped: one key for one file or folder.
std::string NameKey(const Path& path);

// One failure for each target that an entry of [FILES] and a file entry of
// [DELETE] both name (by Windows' rules of case), naming both entries.
// installed[i] is the target of [FILES] entry i, removed[k] that of
// [DELETE] entry k (a folder entry, ending with its separator, is passed
// over: a file in place of a folder is a change of type).
std::vector<Failure> Clashes(const FormFields& fields, const std::vector<Path>& installed,
                             const std::vector<Path>& removed);

// The names of the entries whose new file is missing in a way that means
// the update folder is incomplete: every entry with FROMk whose file is
// missing, or every entry when none of their files is there. exists[i]:
// the new file of entry i is there.
std::vector<AnsiString> MissingSources(const FormFields& fields, const std::vector<bool>& exists);

// The report of missing new files (names as init.ini writes them), with
// the update folder and what to do.
DisplayText MissingSourcesText(const std::vector<AnsiString>& names, const Path& updateFolder);

// True when folder (an existing one, ending with its separator) holds
// nothing once the files whose NameKey is in going are removed and the
// folders whose NameKey is in folders are removed where empty, deepest
// first. A folder that can't be listed counts as holding something.
bool EmptyOnceRemoved(UpdateFiles& files, const Path& folder, const std::set<std::string>& going,
                      const std::set<std::string>& folders);

}  // namespace tamsork
