#include "win32/startup_recovery.h"

#include <utility>

#include "win32/elevation.h"
#include "win32/player_token.h"
#include "win32/update_files.h"

namespace tamsork {

Recovered RecoverAtStart(const FormFields& fields, InstallSource source) {
    if (fields.AppPath.empty()) return {};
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
