// Whose rights the update run works with.
//
// The tool runs elevated, started from the folder the update was extracted
// to. Under UAC the player's own programs run with the limited token linked
// to the tool's full one, and whatever they can write (links, journals,
// files swapped at the right moment) could steer a run that works there
// with the full token. So, elevated above a limited token, the run works
// with the player's rights wherever they suffice for the whole update: a
// restricted copy of the tool's own token made like the player's, which can
// do nothing that the player's programs couldn't do themselves. The full
// token is used only where the player can't write some place of the run (a
// game under Program Files), where nothing could be planted either. An
// install that only the player's own part of the registry (HKCU) names,
// which any of the player's programs can write, never gets the full token:
// where the player's rights don't suffice, the run is refused. Not elevated
// above a limited token (a standard user, UAC off), nothing changes: the
// run works with the process's own token.
//
// The places of a run (RunPlaces) are asked of the system one by one
// (PlayerRights): the install folder (where the staging folder is made),
// the staging folder, every target's folder, every installed file that is
// changed or removed, every folder that is removed, and for a folder that
// doesn't exist yet, the nearest one that does (it is made there).
#pragma once

#include <vector>

#include "core/fields.h"
#include "core/path.h"
#include "core/text.h"

namespace tamsork {

// Where the install folder came from.
enum class InstallSource {
    kMachineEntry,  // an uninstall entry of HKLM, which only administrators write
    kUserEntry,     // an entry that only HKCU holds: any program of the player's can write it
    kPicked,        // the player picked it with "参照..." in the tool's own window
};

// How a place is used by the run.
enum class PlaceUse {
    kFolder,  // files and folders are made, renamed and removed in it
    kEntry,   // the file is written over, renamed or removed; the folder removed
};

struct RunPlace {
    Path path;  // a folder ends with its separator
    PlaceUse use;
};

// What the system says of one place.
enum class PlaceRight {
    kPlayerCan,  // the player's limited token may use it so
    kAdminOnly,  // it may not, or that can't be told
    kAbsent,     // nothing is there
};

class PlayerRights {
public:
    virtual ~PlayerRights() = default;
    // Asked only while deciding for a process elevated above a limited token.
    virtual PlaceRight Ask(const RunPlace& place) = 0;
};

// The token the run works with.
enum class RunToken {
    kOwn,      // the process's own: not elevated above a limited token
    kPlayer,   // a restricted copy made like the player's
    kFull,     // the full token: some place only an administrator may write
    kRefused,  // the run is refused before anything is asked or changed
};

struct RightsDecision {
    RunToken token = RunToken::kOwn;
    Path place;           // kFull, kRefused: the first place the player's rights don't reach
    DisplayText refusal;  // kRefused: the box's text
};

// The places of the run over fields in the order they are asked, each once
// (compared by Windows' rule of case). Entries that lead out of the install
// folder are left out: the run refuses them before anything else.
std::vector<RunPlace> RunPlaces(const FormFields& fields);

// The rule above. aboveLimited: the process runs with the full token of an
// administrator that has a limited token linked to it. An absent entry
// needs nothing but its folder; an absent folder is made in its nearest
// existing parent, which is asked instead. kFull for a machine entry or a
// picked folder where a place is kAdminOnly; kRefused for a user entry.
RightsDecision DecideRunRights(const FormFields& fields, InstallSource source, bool aboveLimited,
                               PlayerRights& rights);

// The box when the player's rights could not be taken on for the run (the
// restricted token could not be made or put on): system is the system's
// message, may be empty.
DisplayText PlayerTokenFailureText(const Path& install, const std::string& system);

}  // namespace tamsork
