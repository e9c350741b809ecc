/*
 * Checks which places an update run touches, and which token it runs under. RunPlaces lists each
 * folder and entry once, in order, and leaves out anything outside the install. DecideRunRights
 * asks a PlayerRights about those places and picks a token. The choice depends on where the
 * install came from and on the above-limited flag. Some rows end in a refusal text that names the
 * blocking place.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/run_rights.h"
#include "core/update_text.h"

using namespace tamsork;

namespace {

// What the system would say: every place the player can use but those
// named, absent or admin-only, by path and use.
class Rights final : public PlayerRights {
public:
    // Only listed (path, use) pairs differ from the default; every other pair is one the player
    // can use.
    std::map<std::pair<Path, PlaceUse>, PlaceRight> answers;
    std::vector<std::pair<Path, PlaceUse>> asked;
    // Every question is logged in order, so tests can count repeats and check that nothing outside
    // the install is asked.
    PlaceRight Ask(const RunPlace& place) override {
        asked.push_back({place.path, place.use});
        auto it = answers.find({place.path, place.use});
        return it == answers.end() ? PlaceRight::kPlayerCan : it->second;
    }
};

// C:\Game with a file at the top, one with a backup in a sub-folder, one in
// a sub-folder the update makes, the same sub-folder in other letter case,
// an entry that leads out of the install, and a file and a folder of
// [DELETE].
FormFields Fields() {
    // All rows share these fields. Index 1 (se.wav) has a backup, and [DELETE] index 1 (olddir) is
    // a folder.
    FormFields f;
    f.AppPath = "C:\\Game";
    const char* entries[][2] = {{"a.dat", ""},
                                {"se.wav", "data\\sound\\"},
                                {"new.dat", "new\\deep\\"},
                                {"voice.wav", "DATA\\Sound\\"},
                                {"evil.dll", "..\\..\\Windows\\"}};
    for (auto& e : entries) {
        f.FileName[f.FileCount] = e[0];
        f.FilePath[f.FileCount] = e[1];
        ++f.FileCount;
    }
    f.FileBackup[1] = true;
    f.DeleteName[0] = "old.dat";
    f.DeleteName[1] = "olddir";
    f.DeleteFolder[1] = true;
    f.DeleteCount = 2;
    return f;
}

constexpr PlaceUse F = PlaceUse::kFolder;
constexpr PlaceUse E = PlaceUse::kEntry;

// The list starts with the install folder and the staging folder. A backup is named backup.<name>
// beside its file. DATA\Sound is not listed again as a folder because it matches data\sound in
// another case, but its file is listed. For new\deep only the deepest folder is listed. evil.dll,
// which leads outside the install, is absent. olddir appears as a folder and as an entry.
TEST(RunPlaces, EveryPlaceTheRunChangesOnceAndNothingOutside) {
    std::vector<std::pair<Path, PlaceUse>> places;
    for (const RunPlace& p : RunPlaces(Fields())) places.push_back({p.path, p.use});
    const std::vector<std::pair<Path, PlaceUse>> expected = {
        {"C:\\Game\\", F},
        {"C:\\Game\\~tamsork-run\\", F},
        {"C:\\Game\\a.dat", E},
        {"C:\\Game\\data\\sound\\", F},
        {"C:\\Game\\data\\sound\\se.wav", E},
        {"C:\\Game\\data\\sound\\backup.se.wav", E},
        {"C:\\Game\\new\\deep\\", F},
        {"C:\\Game\\new\\deep\\new.dat", E},
        {"C:\\Game\\DATA\\Sound\\voice.wav", E},
        {"C:\\Game\\old.dat", E},
        {"C:\\Game\\olddir\\", F},
        {"C:\\Game\\olddir\\", E},
    };
    EXPECT_EQ(places, expected);
}

TEST(RunRights, TheTokenOfTheRunByWhereTheInstallCameFromAndWhatThePlayerMayWrite) {
    using A = std::map<std::pair<Path, PlaceUse>, PlaceRight>;
    const PlaceRight admin = PlaceRight::kAdminOnly, absent = PlaceRight::kAbsent;
    const InstallSource machine = InstallSource::kMachineEntry, user = InstallSource::kUserEntry,
                        picked = InstallSource::kPicked;
    // aboveLimited false means the run is not elevated, and the rights are never consulted. token
    // and place are the expected decision, and place is empty when nothing blocks.
    struct Row {
        const char* what;
        InstallSource source;
        bool aboveLimited;
        A answers;
        RunToken token;
        Path place;
    } rows[] = {
        {"not elevated: as before, nothing asked", user, false, {{{"C:\\Game\\", F}, admin}}, RunToken::kOwn, ""},
        {"the player may do it all", machine, true, {}, RunToken::kPlayer, ""},
        {"the player may do it all, HKCU", user, true, {}, RunToken::kPlayer, ""},
        {"the player may do it all, picked", picked, true, {}, RunToken::kPlayer, ""},
        {"under Program Files", machine, true, {{{"C:\\Game\\", F}, admin}}, RunToken::kFull, "C:\\Game\\"},
        {"one installed file the player can't change", machine, true,
         {{{"C:\\Game\\data\\sound\\se.wav", E}, admin}}, RunToken::kFull, "C:\\Game\\data\\sound\\se.wav"},
        {"a backup the player can't write over", picked, true,
         {{{"C:\\Game\\data\\sound\\backup.se.wav", E}, admin}}, RunToken::kFull,
         "C:\\Game\\data\\sound\\backup.se.wav"},
        {"a staging folder left by an administrator", picked, true, {{{"C:\\Game\\~tamsork-run\\", F}, admin}},
         RunToken::kFull, "C:\\Game\\~tamsork-run\\"},
        {"a folder of [DELETE] the player can't remove", machine, true, {{{"C:\\Game\\olddir\\", E}, admin}},
         RunToken::kFull, "C:\\Game\\olddir\\"},
        {"HKCU, the install folder only an administrator writes", user, true, {{{"C:\\Game\\", F}, admin}},
         RunToken::kRefused, "C:\\Game\\"},
        {"HKCU, one target folder only an administrator writes", user, true,
         {{{"C:\\Game\\data\\sound\\", F}, admin}}, RunToken::kRefused, "C:\\Game\\data\\sound\\"},
        {"HKCU, a file of [DELETE] only an administrator may remove", user, true, {{{"C:\\Game\\old.dat", E}, admin}},
         RunToken::kRefused, "C:\\Game\\old.dat"},
        {"absent files and staging folder need their folders only", user, true,
         {{{"C:\\Game\\a.dat", E}, absent},
          {{"C:\\Game\\~tamsork-run\\", F}, absent},
          {{"C:\\Game\\data\\sound\\backup.se.wav", E}, absent}},
         RunToken::kPlayer, ""},
        {"a folder the update makes is made in the nearest one there", machine, true,
         {{{"C:\\Game\\new\\deep\\", F}, absent}, {{"C:\\Game\\new\\", F}, admin}}, RunToken::kFull, "C:\\Game\\new\\"},
        {"the same under HKCU", user, true,
         {{{"C:\\Game\\new\\deep\\", F}, absent}, {{"C:\\Game\\new\\", F}, admin}}, RunToken::kRefused,
         "C:\\Game\\new\\"},
        {"made up to the install folder, which the player writes", user, true,
         {{{"C:\\Game\\new\\deep\\", F}, absent}, {{"C:\\Game\\new\\", F}, absent}}, RunToken::kPlayer, ""},
    };
    // One row as an example is new\deep being absent and new admin-only, so the first existing
    // folder on the way up is new. A machine install gets kFull there, while an HKCU install is
    // refused with place C:\Game\new\.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Rights rights;
        rights.answers = r.answers;
        RightsDecision d = DecideRunRights(Fields(), r.source, r.aboveLimited, rights);
        EXPECT_EQ(d.token, r.token);
        EXPECT_EQ(d.place, r.place);
        // When not elevated, the answer is known without asking, even if a place is admin-only.
        if (!r.aboveLimited) {
            EXPECT_TRUE(rights.asked.empty());
        }
        for (const auto& [path, use] : rights.asked) EXPECT_EQ(path.find("Windows"), std::string::npos) << path;
        // A refusal must say it was not done, that nothing changed, and mention HKCU. It must also
        // show the blocking place after ": " and before a line break.
        if (r.token == RunToken::kRefused) {
            const std::string text = d.refusal.Raw();
            EXPECT_NE(text.find(kNotDone), std::string::npos) << text;
            EXPECT_NE(text.find(kNothingChanged), std::string::npos) << text;
            EXPECT_NE(text.find("HKCU"), std::string::npos) << text;
            // The place as the player knows it: no trailing separator.
            const Path shown = r.place.back() == '\\' ? r.place.substr(0, r.place.size() - 1) : r.place;
            EXPECT_NE(text.find(": " + shown + "\n"), std::string::npos) << text;
        } else {
            // Every token other than kRefused comes with an empty refusal.
            EXPECT_TRUE(d.refusal.Empty());
        }
    }
}

// data\sound and DATA\Sound name one folder, so the folder question about them must be asked only
// once in either spelling.
TEST(RunRights, EachFolderIsAskedOnceWhateverItsCase) {
    Rights rights;
    DecideRunRights(Fields(), InstallSource::kMachineEntry, true, rights);
    int sound = 0;
    for (const auto& [path, use] : rights.asked)
        if (use == F && (path == "C:\\Game\\data\\sound\\" || path == "C:\\Game\\DATA\\Sound\\")) ++sound;
    EXPECT_EQ(sound, 1);
}

TEST(RunRights, TheTokenFailureSaysNothingChangedAndWhatToDo) {
    // The install path and the system's message are passed in. The message must come back inside
    // full-width parentheses, next to advice that includes restarting.
    const std::string text = PlayerTokenFailureText("C:\\Game", "アクセスが拒否されました。").Raw();
    EXPECT_NE(text.find(kNotDone), std::string::npos);
    EXPECT_NE(text.find("C:\\Game"), std::string::npos);
    EXPECT_NE(text.find("（アクセスが拒否されました。）"), std::string::npos);
    EXPECT_NE(text.find("再起動"), std::string::npos);
    EXPECT_NE(text.find(kNothingChanged), std::string::npos);
}

}  // namespace
