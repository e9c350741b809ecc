// The reference for the update run: the fastest durable, all-or-nothing way
// to replace files found under Wine, with the platform's own copy. The
// update run is measured against it.
#pragma once

#include <string>
#include <vector>

// Replaces each of names in to by the file of the same name in from
// (folders without a trailing separator):
//  1. on four threads, CopyFileW of each into a staging folder in to
//     (sub-folders of 32 files), then FlushFileBuffers of the copy;
//  2. an "undo" journal written and flushed;
//  3. per file, a hard link to the installed file as its kept name (in
//     the staging sub-folders), then the staged copy renamed over it;
//  4. a "done" journal written and flushed: the update stands (doneMs);
//  5. the kept originals, the journal and the folders deleted.
// False when any step failed.
bool ReferenceScheme(const std::string& from, const std::string& to, const std::vector<std::string>& names,
                     double (*now)(), double& doneMs);

// CopyFileA then FlushFileBuffers of the copy, for each of names, over the
// installed file, on threads threads.
bool CopyAndFlush(const std::string& from, const std::string& to, const std::vector<std::string>& names,
                  int threads);
