// Three versions of a game and the updates between them, each with its
// manifest, run through the real tool: an update on a version it does not
// accept, a cumulative one on each version it does, a download damaged after
// making, and a second run over the new version.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../builds_manifest.h"
#include "core/manifest.h"
#include "core/staging.h"
#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

using tamsork::test::Build;

// 1.1 changes a.dat, adds data\voice\ and removes old.dat; 1.2 changes
// game.exe (a new size) and b.dat, adds c.dat. movie.pak, over the size
// whose hash is cheap, never changes.
const std::string kMovie(6u << 20, 'm');
const Build k10 = {{"game.exe", "exe 1.0"}, {"data\\a.dat", "a 1.0"}, {"data\\b.dat", "b 1.0"},
                   {"data\\movie.pak", kMovie}, {"old.dat", "old 1.0"}};
const Build k11 = {{"game.exe", "exe 1.1"}, {"data\\a.dat", "a 1.1"}, {"data\\b.dat", "b 1.0"},
                   {"data\\movie.pak", kMovie}, {"data\\voice\\v01.ogg", "voice 1.1"}};
const Build k12 = {{"game.exe", "exe 1.2, larger"}, {"data\\a.dat", "a 1.1"}, {"data\\b.dat", "b 1.2"},
                   {"data\\movie.pak", kMovie}, {"data\\voice\\v01.ogg", "voice 1.1"}, {"data\\c.dat", "c 1.2"}};
const std::vector<std::string> k12Folders = {"data\\", "data\\voice\\"};
// The player's own file, in no build.
const std::pair<std::string, std::string> kSave = {"save\\save01.dat", "the player's save"};

const std::string kStaging = tamsork::kStagingFolder;

// Every file of the game (the staging folder left out) with its bytes.
Build Files(const TempFolder& game) {
    Build out;
    VisitTree(game.Path(), [&](const std::wstring& path, const WIN32_FIND_DATAW& found) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return path != Wide(kStaging);
        out[Utf8(path)] = game.Read(path).value_or("");
        return false;
    });
    return out;
}

Build WithSave(Build b) {
    b.insert(kSave);
    return b;
}

// An update folder to 1.2 from the builds olds, laid out as tamsork-make
// lays it out: the tool, init.ini naming the manifest, the files that
// differ from 1.2 in one of the builds under game\, the files one of them
// has and 1.2 lacks in [DELETE].
void MakeUpdate(const TempFolder& folder, const std::wstring& appId, const std::vector<std::pair<std::string, Build>>& olds) {
    const tamsork::test::BuildsUpdate u = tamsork::test::UpdateBetweenBuilds("1.2", k12Folders, olds, k12);
    std::string ini = "[INIT]\nTITLE=デモゲーム 1.2\nTEXT=アップデートを押してください\nAPPNAME=" + Utf8(appId) +
                      "\nMANIFEST=manifest.txt\n[FILES]\n";
    int k = 0;
    for (const std::string& path : u.shipped) {
        const size_t slash = path.rfind('\\');
        const std::string n = std::to_string(++k);
        ini += "NAME" + n + "=" + path.substr(slash == std::string::npos ? 0 : slash + 1) + "\n";
        if (slash != std::string::npos) ini += "PATH" + n + "=" + path.substr(0, slash + 1) + "\nNEWFOLDER" + n + "=1\n";
        ini += "FROM" + n + "=game\\" + path + "\n";
        folder.Write(Wide("game\\" + path), k12.at(path));
    }
    ini += "[DELETE]\n";
    k = 0;
    for (const std::string& path : u.removed) ini += "NAME" + std::to_string(++k) + "=" + path + "\n";
    folder.CopyTool();
    folder.Write(L"init.ini", IniFile(ini));
    folder.Write(L"readme.txt", Sjis("デモゲーム 1.2 へのアップデートです。\n"));
    folder.Write(L"manifest.txt", tamsork::ManifestText(u.manifest));
}

void Install(const TempFolder& game, const Build& build) {
    for (const auto& [path, bytes] : WithSave(build)) game.Write(Wide(path), bytes);
}

struct Seen {
    std::string status;
    std::string box;  // empty: none
};

const char kDone[] = "完了しました。";
const char kUpToDate[] = "このゲームはすでに最新です（バージョン 1.2）。";
const char kNotDone[] = "アップデートは行われませんでした。";

// Starts the tool in folder, presses アップデート, waits for the run's end
// and what it says, closes the tool.
Seen RunOnce(const TempFolder& folder) {
    Seen seen;
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    EXPECT_TRUE(main);
    if (!main) return seen;
    Click(Control(main, IDC_UPDATE));
    auto status = [&] { return Utf8(Text(Control(main, IDC_STATUS))); };
    EXPECT_TRUE(WaitUntil([&] {
        const std::string s = status();
        return s == kDone || s == kUpToDate || s == kNotDone;
    })) << status();
    seen.status = status();
    if (seen.status == kNotDone) {
        HWND box = tool.WaitForMessageBox();
        EXPECT_TRUE(box);
        if (box) {
            for (char c : Utf8(ReadMessageBox(box).text))
                if (c != '\r') seen.box += c;  // the box's lines end with CR LF
            PressMessageBoxButton(box, IDOK);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Control(main, IDC_EXIT)) != FALSE; }));
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
    return seen;
}

const std::string kNothingChanged = "\nファイルは何も変更されていません。";

}  // namespace

TEST(VersionsTest, AnUpdateFrom11On10IsRefusedWithNothingChanged) {
    TempFolder game, update;
    const std::wstring id = UniqueAppId();
    InnoSetupEntry entry(id, game.Path());
    Install(game, k10);
    MakeUpdate(update, id, {{"1.1", k11}});
    Seen seen = RunOnce(update);
    EXPECT_EQ(seen.status, kNotDone);
    EXPECT_EQ(seen.box,
              "このアップデートは、バージョン 1.1 のゲームをバージョン 1.2 にするためのものです。"
              "インストールされているゲームは、下のファイルがそのバージョンのものと違います。\n"
              "これらのファイルをゲームやあなたが書き換えた（設定の保存や改造など）なら、元のファイルに戻すか、"
              "ゲームをインストールし直してから、もう一度「アップデート」を押してください。"
              "別のバージョンのゲームなら、そのバージョンに合うアップデートか、"
              "どのバージョンからでも当てられるアップデート（累積アップデート）を使ってください。" +
                  kNothingChanged + "\nインストール先: " + Utf8(game.Path()) +
                  "\ndata\\a.dat: 内容が違います。\ndata\\voice\\v01.ogg: ファイルがありません。");
    EXPECT_EQ(Files(game), WithSave(k10));
}

// A later build than the update's: game.exe and b.dat changed again, c.dat
// as 1.2 made it. The update says the game is newer and puts nothing of
// 1.2 over it.
TEST(VersionsTest, AnUpdateOlderThanTheGameSaysSoAndChangesNothing) {
    TempFolder game, update;
    const std::wstring id = UniqueAppId();
    InnoSetupEntry entry(id, game.Path());
    Build k13 = k12;
    k13["game.exe"] = "exe 1.3, larger";
    k13["data\\b.dat"] = "b 1.3";
    Install(game, k13);
    MakeUpdate(update, id, {{"1.1", k11}});
    Seen seen = RunOnce(update);
    EXPECT_EQ(seen.status, kNotDone);
    EXPECT_EQ(seen.box,
              "このゲームは、すでにこのアップデートより新しいバージョンのようです。このアップデートは、"
              "バージョン 1.1 のゲームをバージョン 1.2 にするためのもので、このゲームに当てる必要はありません。" +
                  kNothingChanged + "\nインストール先: " + Utf8(game.Path()) +
                  "\n次のファイルは、バージョン 1.2 のものとも違います。"
                  "\ndata\\b.dat: 内容が違います。\ngame.exe: 内容が違います。");
    EXPECT_EQ(Files(game), WithSave(k13));
}

TEST(VersionsTest, ACumulativeUpdateGivesExactly12OnEachVersionAndThenSaysUpToDate) {
    for (const auto& [name, build] : {std::pair<std::string, Build>{"1.0", k10}, {"1.1", k11}}) {
        SCOPED_TRACE(name);
        TempFolder game, update;
        const std::wstring id = UniqueAppId();
        InnoSetupEntry entry(id, game.Path());
        Install(game, build);
        MakeUpdate(update, id, {{"1.0", k10}, {"1.1", k11}});
        Seen seen = RunOnce(update);
        EXPECT_EQ(seen.status, kDone);
        EXPECT_EQ(seen.box, "");
        EXPECT_EQ(Files(game), WithSave(k12));
        EXPECT_TRUE(game.Exists(L"data\\voice"));

        seen = RunOnce(update);
        EXPECT_EQ(seen.status, kUpToDate);
        EXPECT_EQ(seen.box, "");
        EXPECT_EQ(Files(game), WithSave(k12));
    }
}

TEST(VersionsTest, AByteFlippedInTheUpdateAfterMakingIsRefusedBeforeAnythingChanges) {
    TempFolder game, update;
    const std::wstring id = UniqueAppId();
    InnoSetupEntry entry(id, game.Path());
    Install(game, k10);
    MakeUpdate(update, id, {{"1.0", k10}, {"1.1", k11}});
    std::string b = *update.Read(L"game\\data\\b.dat");
    b[0] ^= 0x20;  // the same size: only the bytes as they are written tell
    update.Write(L"game\\data\\b.dat", b);
    Seen seen = RunOnce(update);
    EXPECT_EQ(seen.status, kNotDone);
    EXPECT_EQ(seen.box, "次のファイルをアップデートできませんでした。\nインストール先: " + Utf8(game.Path()) +
                            "\ndata\\b.dat: 書き込んだ新しいファイルの内容が、アップデートの内容の一覧（manifest.txt）と違います。"
                            "ダウンロードしたファイルが壊れているか、アップデートの途中で書き換えられたようです。"
                            "アップデートをダウンロードし直し、展開し直してから、もう一度「アップデート」を押してください。" +
                            kNothingChanged);
    EXPECT_EQ(Files(game), WithSave(k10));
    EXPECT_FALSE(game.Exists(L"data\\voice"));
}
