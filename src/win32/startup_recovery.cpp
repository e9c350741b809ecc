#include "win32/startup_recovery.h"

#include <utility>

#include "core/staging.h"
#include "win32/elevation.h"
#include "win32/files.h"
#include "win32/player_token.h"
#include "win32/update_files.h"

namespace tamsork {

namespace {

// True when nothing at all stands at the install's staging folder's name: no
// killed run to play back, so the rights need not be weighed. Only a look:
// whatever stands there, a link included, is judged by the recovery itself.
bool NoStagingFolder(const Path& install) {
    Path staging = StagingFolderOf(install);
    if (!staging.empty() && (staging.back() == '\\' || staging.back() == '/')) staging.pop_back();
    if (GetFileAttributesW(WidePath(staging).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

Recovered RecoverAtStart(const FormFields& fields, InstallSource source) {
    if (fields.AppPath.empty() || NoStagingFolder(fields.AppPath)) return {};
    LimitedTokenRights rights;
    const RightsDecision decision = DecideRunRights(fields, source, RunsAboveALimitedToken(), rights);
    if (decision.token != RunToken::kOwn && decision.token != RunToken::kPlayer) return {};
    FileHandle token;
    if (decision.token == RunToken::kPlayer) {
        DWORD error = ERROR_SUCCESS;
        token = MakePlayerToken(error);
        if (!token.Valid()) return {};
    }
    ThreadToken held(token.Get());
    if (!held.Held()) return {};
    SetRunToken(std::move(token));
    Win32UpdateFiles files;
    // Nothing to keep alive: the window isn't shown yet.
    return RecoverInstall(fields.AppPath, files, [] {});
}

DisplayText RecoveredStatus(Recovered::What what) {
    switch (what) {
    case Recovered::kNothing:
        break;
    case Recovered::kPutBack:
        return DisplayText().Utf8(kPutBackAtStart);
    case Recovered::kFinished:
        return DisplayText().Utf8(kFinishedAtStart);
    case Recovered::kNotOurs:
        return DisplayText().Utf8(kNotOursAtStart);
    case Recovered::kStuck:
    case Recovered::kRefused:  // the press tells which folder
        return DisplayText().Utf8(kStuckAtStart);
    }
    return DisplayText();
}

}  // namespace tamsork
