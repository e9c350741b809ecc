// The update run: what the Update button does, all or nothing.
//
// The run goes in phases:
//  0. confinement: every target, backup and new file is read as Windows
//     reads it (core/confine.h); one that leads out of the install folder
//     (or out of the update folder) ends the run before anything is asked
//     or changed; so does a target that [FILES] and [DELETE] both name, and
//     an update folder that lacks new files (core/update_plan.h). Then the
//     staging folder (core/staging.h) is opened and it,
//     the install folder and every target folder are pinned (held so that
//     none can be renamed or swapped for a link while the run lasts); a
//     link on the way ends the run the same way;
//  1. recovery (core/update_recovery.h, which the window may also run
//     alone at start-up): a journal left in the staging folder by a run
//     that was killed while it put files in place is played back (every
//     kept original back where it was), but only when every line is provably
//     ours: its target inside the install folder, its kept name one of ours
//     in the staging folder or a sub-folder of it; otherwise it is not
//     played back, the
//     player is told and the run goes on. Leftover files of ours are removed
//     from the staging folder and from every target folder;
//  2. check: every entry that will be copied is checked (the new file can be
//     read, the target folder exists, the installed file can be replaced
//     now, the paths fit, each volume has the space, the copies of
//     originals kept in the staging folder included); a folder in place of
//     a new file is accepted only where [DELETE] removes it and it will be
//     empty by then, a file in place of a new folder only where [DELETE]
//     removes it; any problem ends the run before anything is asked or
//     changed. With a manifest (INIT/
//     MANIFEST; one that can't be read ends the run before the staging
//     folder is opened), the install is first checked against it
//     (core/manifest_check.h): not a build the update accepts, or a target
//     modded where REFUSEMODIFIED says so, ends the run the same way; the
//     targets already new are left alone. Where nothing refuses a modded
//     target, the installed files to be replaced are not read for their
//     hash here: one of the new size is compared with the new file (up to
//     the first bytes that differ), and the hash that tells whether one
//     was modded is taken on the writers while the copies are written
//     (UpdateFiles::HashLater), to be told at the end;
//  3. staging: for each entry the status line names it, its backup question
//     is asked where the entry wants one, and every asked-for backup and
//     every new file is written completely into the staging folder; no file
//     of the install is replaced yet. Without a manifest, a new file of its
//     target's size that asks no backup is first compared with it on a
//     writer (UpdateFiles::StageUnlessSame) and, where they are equal,
//     neither written nor put in place;
//  4. putting in place: every staged copy is waited for until it is on the
//     disk (FinishStaging) and, with a manifest, its hash as written is
//     compared with its "file" line (a copy written in place, after it is
//     written: a mismatch rolls back), the journal is written, then the run
//     removes before it makes: the files of [DELETE] get their kept names,
//     its folders that are empty by then are removed (deepest first), the
//     new folders are made (shallow first), and each installed file gets
//     its kept name in the staging folder and its staged copy is moved into
//     its place;
//  5. finish: the journal says "done" (from then on the update stands), the
//     status line says so and the buttons come back; only then are the kept
//     originals deleted, the journal removed and the staging folder let go
//     (removed where nothing is left in it), away from the window
//     (UpdateFiles::FinishInBackground). With a manifest, a run that found
//     every target already new says so instead of "完了しました。", and
//     modded targets that were replaced are told.
// What changes the install is one list of steps (core/update_steps.h: put
// a file, remove a file, remove a folder, make a folder): the check builds
// it, the staging adds the puts with their staged copies, and the list
// (core/update_runner.h) writes the journal from the steps' lines and does
// them in that order. A failure in phases 3 and 4 (or an exception) undoes
// every step begun, the last first: each kept original goes back, each
// staged file is removed, the folders made are removed and those removed
// made again, so the files and folders equal what they were, earlier
// "backup." files included. The recovery of phase 1 builds the same steps
// from the journal and undoes them the same way. Transient holds (a virus
// scanner opening a fresh file for a moment) are retried for about two
// seconds when a file is moved and when a temporary file is removed.
#pragma once

#include "core/fields.h"
#include "core/update_files.h"
#include "core/update_text.h"  // ReasonText and the run's other words
#include "core/update_view.h"

namespace tamsork {

// Runs the update over the file list of fields: each entry's target is
// TargetPrefix(AppPath, its sub-path) and its name, both decoded from code
// page 932, and the new file is the name in the program folder. Does nothing
// at all when fields.AppPath is empty. An exception of the files or the view rolls back
// what was changed, shows the buttons again (Update as it was) and passes
// through.
void RunUpdate(const FormFields& fields, UpdateFiles& files, UpdateView& view);

}  // namespace tamsork
