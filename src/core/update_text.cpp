/*
 * Builds the Japanese messages the update run shows, each as a DisplayText assembled from UTF-8
 * pieces and code-page (Ansi) pieces. Report, Heading and Listed share one layout: a heading, an
 * optional "インストール先" line, then one line per failure or finding. Many texts end with a line of
 * kNothingChanged, and ChangedInstead swaps that ending for what the run did change. LooksNewer is
 * the one function here that touches the file system: from a manifest check it decides whether the
 * install seems newer than the update, so NewerThanUpdateText can be shown instead of a refusal.
 */
#include "core/update_text.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/name_case.h"

namespace tamsork {

// These definitions are marked extern so they have external linkage and match the header's
// declarations; a const array at namespace scope would otherwise get internal linkage in C++.
extern const char kNotDone[] = "アップデートは行われませんでした。";
extern const char kHeading[] = "次のファイルをアップデートできませんでした。";
extern const char kNothingChanged[] = "ファイルは何も変更されていません。";
extern const char kDone[] = "完了しました。";
extern const char kNotRestoredHeading[] =
    "次のファイルを元に戻せませんでした。もう一度「アップデート」を押すと元に戻します。";
extern const char kNotRecoveredHeading[] = "前回のアップデートが途中で止まり、次のファイルを元に戻せませんでした。";
extern const char kPutBackAtStart[] = "途中で止まった前回のアップデートを取り消し、元に戻しました。";
extern const char kFinishedAtStart[] = "前回のアップデートは完了していました。後片付けをしました。";
extern const char kNotOursAtStart[] = "このツールのものと確かめられない記録があり、使わずに削除しました。";
extern const char kStuckAtStart[] = "前回のアップデートを元に戻せません。「アップデート」で理由を表示します。";

extern const char kJournalRefusedHeading[] =
    "前回止まったアップデートの記録にある次のフォルダーを確かめられないため、記録は使わずに残しました。";
extern const char kAllRestored[] = "変更したファイルはすべて元に戻しました。";
extern const char kRecoveredPutBack[] = "前回途中で止まったアップデートを取り消し、そのとき変更されたファイルを元に戻しました。";
extern const char kRecoveredFinished[] = "前回のアップデートは完了していたため、残っていた元のファイルを削除しました。";

DisplayText ChangedInstead(const DisplayText& report, const DisplayText& changes) {
    // The tail includes the newline, so a report made only of kNothingChanged, with no line before
    // it, is left as it is.
    const std::string tail = std::string("\n") + kNothingChanged;
    DisplayText out;
    const auto& pieces = report.Pieces();
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string_view bytes = pieces[i].bytes;
        const bool last = i + 1 == pieces.size();
        // The ending is cut only when the last piece is UTF-8 and holds the newline and
        // kNothingChanged together. If the ending is split across pieces, or the text ends in a
        // code-page piece, the report is kept whole.
        if (last && !pieces[i].ansi && bytes.size() >= tail.size() && bytes.substr(bytes.size() - tail.size()) == tail)
            bytes.remove_suffix(tail.size());
        // Pieces that were empty, or became empty when the ending was cut, are dropped rather than
        // copied.
        if (bytes.empty()) continue;
        if (pieces[i].ansi) out.Ansi(bytes);
        else out.Utf8(bytes);
    }
    // A newline separates the two parts only when both have content. For example, "H\nA:
    // r\nファイルは何も変更されていません。" with changes C gives "H\nA: r\nC".
    if (!out.Empty() && !changes.Empty()) out.Utf8("\n");
    return out.Append(changes);
}

// Appends the suffix to a copy, so the caller's text is unchanged.
DisplayText UpdatingText(const DisplayText& below) { return DisplayText(below).Utf8("をアップデート中"); }

DisplayText BackupFailedText(const DisplayText& reason) {
    return DisplayText().Utf8("バックアップを作成できませんでした: ").Append(reason);
}

DisplayText NoInstallFolderText(const Path& install) {
    return DisplayText()
        .Utf8("ゲームのインストール先のフォルダーが見つかりません。\n")
        .Utf8(install)
        .Utf8("\nゲームがインストールされているか、ドライブがつながっているかを確かめてから、"
              "もう一度「アップデート」を押してください。")
        .Utf8("\n")
        .Utf8(kNothingChanged);
}

DisplayText UnprovenJournalText(const Path& staging) {
    return DisplayText()
        .Utf8("作業用のフォルダー（")
        .Utf8(staging)
        .Utf8("）に、このツールが書いたものとは確かめられない記録がありました。"
              "その記録は使わずに削除しました。ファイルは何も変更していません。"
              "「OK」を押すと、このままアップデートを続けます。");
}

DisplayText Question(const AnsiString& name) {
    return Format("%sのバックアップを取りますか？", name).Utf8("\n").Utf8("*アンインストーラーでは削除されません。");
}

// Bytes in MB (MiB), rounded up, at least 1.
std::uint64_t Megabytes(std::uint64_t bytes) {
    // Adding 2^20−1 before shifting right by 20 rounds up. 1 byte gives 1, 1048576 gives 1, and
    // 1048577 gives 2. Zero bytes gives 0, which the next line raises to 1.
    std::uint64_t mib = (bytes + (1u << 20) - 1) >> 20;
    return mib == 0 ? 1 : mib;
}

Failure EntryFailure(const AnsiString& name, DisplayText reason) {
    // The name goes in as a code-page piece, not as UTF-8 like the reason's own words.
    return {DisplayText().Ansi(name), std::move(reason)};
}

Failure EntryFailure(const DisplayText& name, DisplayText reason) { return {name, std::move(reason)}; }

DisplayText Report(const std::vector<Failure>& failures, const char* heading, bool nothingChanged,
                   const Path& install) {
    DisplayText report;
    report.Utf8(heading);
    // The install folder is named once under the heading, not on every line.
    if (!install.empty()) report.Utf8("\nインストール先: ").Utf8(install);
    for (const Failure& f : failures) {
        report.Utf8("\n");
        // A failure with an empty name prints its reason alone, with no "name: " prefix.
        if (!f.name.Empty()) report.Append(f.name).Utf8(": ");
        report.Append(f.reason);
    }
    if (nothingChanged) report.Utf8("\n").Utf8(kNothingChanged);
    return report;
}

// Only ASCII letters are compared without regard to case; every other byte must match exactly. For
// example, volume "C:\" and folder "c:\Games\" give "c:\". A folder shorter than the volume, or
// one that differs, gives the volume back unchanged.
Path VolumeAsSpelt(const Path& volume, const Path& folder) {
    if (folder.size() < volume.size()) return volume;
    for (size_t i = 0; i < volume.size(); ++i) {
        char a = volume[i], b = folder[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return volume;
    }
    return folder.substr(0, volume.size());
}

DisplayText SpaceText(const Outcome& o, const Path& volume, std::uint64_t bytes) {
    // Any trouble other than a full disk falls back to ReasonText, with the volume passed as the
    // folder to name.
    if (o.trouble != Trouble::kDiskFull) return ReasonText(o, volume);
    DisplayText t;
    // Two figures are shown, both rounded up to whole MiB: the total needed (bytes) and the
    // shortfall (o.shortBy). For example, 5 MiB + 1 byte shows 6 MB, and a shortfall of 300 bytes
    // shows 1 MB.
    t.Utf8("ドライブ ").Utf8(volume).Utf8(" の空き容量が足りません。このアップデートには、このドライブに ")
        .Utf8(std::to_string(Megabytes(bytes)))
        .Utf8(" MB の空きが必要です。あと ")
        .Utf8(std::to_string(Megabytes(o.shortBy)))
        .Utf8(" MB 以上の空きを作ってから、もう一度「アップデート」を押してください。");
    return t;
}

DisplayText FolderInTheWayText(const Path& target, bool removed) {
    DisplayText t;
    t.Utf8("同じ名前のフォルダー（").Utf8(target).Utf8("）があるため、新しいファイルを置けません。");
    if (removed)
        t.Utf8("このフォルダーには、アップデートで削除されないファイル（ご自分で入れたものなど）が残っています。");
    else
        t.Utf8("このフォルダーはアップデートでは削除されません。");
    t.Utf8("中のファイルが必要なら別の場所に移してから、このフォルダーを削除し、もう一度「アップデート」を押してください。");
    return t;
}

DisplayText FileInTheWayText(const Path& folder) {
    // The folder arrives with its trailing separator, and the last character is dropped so the
    // name is shown without it.
    return DisplayText()
        .Utf8("フォルダー（")
        .Utf8(folder.substr(0, folder.size() - 1))
        .Utf8("）を作る場所に、同じ名前のファイルがあります。そのファイルを別の場所に移してから、"
              "もう一度「アップデート」を押してください。");
}

DisplayText JournalFailureText(const Outcome& o) {
    // An empty folder is passed, so a kNoFolder reason here names no folder.
    return DisplayText().Utf8("アップデートの記録を書き込めませんでした: ").Append(ReasonText(o, Path()));
}

DisplayText ReasonText(const Outcome& o, const Path& folder) {
    DisplayText t;
    // kNone and kOther add no words of their own, so only the system message or the fallback after
    // the switch is shown.
    switch (o.trouble) {
    case Trouble::kNone:
        break;
    case Trouble::kInUse:
        t.Utf8("ほかのプログラムが使用中です。");
        // The program holding the file is named in full-width parentheses only when it is known.
        if (!o.program.empty()) t.Utf8("（").Utf8(o.program).Utf8("）");
        t.Utf8("ゲームを終了してから、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kReadOnly:
        t.Utf8("読み取り専用のファイルです。ファイルのプロパティで「読み取り専用」を外してから、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kNoRight:
        t.Utf8("このフォルダーに書き込む権限がありません。tamsork.exe を右クリックし、「管理者として実行」で起動してください。");
        break;
    case Trouble::kNoFolder:
        t.Utf8("フォルダーが見つかりません");
        if (!folder.empty()) t.Utf8("（").Utf8(folder).Utf8("）");
        t.Utf8("。ゲームのインストール先を確かめてください。");
        break;
    case Trouble::kDiskFull:
        // shortBy 0: the disk filled up while the run wrote, by how much
        // can't be known.
        if (o.shortBy == 0) {
            t.Utf8("アップデートの途中でディスクの空き容量がなくなりました。空きを作ってから、もう一度「アップデート」を押してください。");
        } else {
            t.Utf8("ディスクの空き容量が足りません。あと ").Utf8(std::to_string(Megabytes(o.shortBy)))
                .Utf8(" MB 以上の空きを作ってから、もう一度「アップデート」を押してください。");
        }
        break;
    case Trouble::kTooLong:
        t.Utf8("パスが長すぎます。ゲームをもっと短い名前のフォルダーにインストールしてください。");
        break;
    case Trouble::kIsFolder:
        t.Utf8("同じ名前のフォルダーがあるため、新しいファイルを置けません。中のファイルが必要なら別の場所に移してから、"
               "このフォルダーを削除し、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kUnreadable:
        t.Utf8("新しいファイルを読み込めません。アップデートのファイルを展開し直してください。");
        break;
    case Trouble::kLink:
        t.Utf8("フォルダーの代わりにリンク（ジャンクション、シンボリックリンク、マウントポイント）があります。安全のため、リンクの先には書き込みません。");
        break;
    case Trouble::kLinkedNew:
        t.Utf8("アップデートのこのファイルは、リンクか、ほかの名前も持つファイル（ハードリンク）になっているか、"
               "アップデートのフォルダーの外にあります。安全のため、読み込みません。"
               "zip ファイルを展開し直してから、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kLinkedFile:
        t.Utf8("このファイルは、リンクか、ほかの名前も持つファイル（ハードリンク）になっているか、"
               "ゲームのフォルダーの外にあります。安全のため、このファイルには触れません。"
               "ゲームをインストールし直してから、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kOther:
        break;
    }
    // The system message stands alone when there are no words of our own. Otherwise it follows
    // them in parentheses. With neither, the text is "不明なエラーです。", so the result is never empty.
    if (!o.system.empty()) {
        if (t.Empty()) t.Utf8(o.system);
        else t.Utf8("（").Utf8(o.system).Utf8("）");
    } else if (t.Empty()) {
        t.Utf8("不明なエラーです。");
    }
    return t;
}

namespace {

constexpr char kDownloadAgain[] =
    "アップデートをダウンロードし直し、展開し直してから、もう一度「アップデート」を押してください。";
// Files listed in one box at most; the rest are counted.
constexpr size_t kListed = 10;

// "1.0", "1.0 または 1.1", "1.0、1.1、または 1.2".
std::string Versions(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // The separator goes before names[i]. With exactly two names it is " または ". With more, the
        // last name gets "、または " and the others "、". An empty list gives an empty string.
        if (i > 0) out += names.size() == 2 ? " または " : (i + 1 == names.size() ? "、または " : "、");
        out += names[i];
    }
    return out;
}

// The report is taken by value and extended. With 13 lines, the first 10 are listed and then "ほか 3
// 個のファイル". A line with an empty reason shows its name only.
DisplayText Listed(DisplayText report, const std::vector<Failure>& lines) {
    for (size_t i = 0; i < lines.size() && i < kListed; ++i) {
        report.Utf8("\n").Append(lines[i].name);
        if (!lines[i].reason.Empty()) report.Utf8(": ").Append(lines[i].reason);
    }
    if (lines.size() > kListed)
        report.Utf8("\nほか ").Utf8(std::to_string(lines.size() - kListed)).Utf8(" 個のファイル");
    return report;
}

std::vector<Failure> Findings(const std::vector<ManifestFinding>& findings) {
    std::vector<Failure> lines;
    // Each finding becomes a line of its path, given as UTF-8, and the words FaultText gives for
    // its fault.
    for (const ManifestFinding& f : findings) lines.push_back({DisplayText().Utf8(f.path), FaultText(f.finding)});
    return lines;
}

DisplayText Heading(const char* text, const Path& install) {
    DisplayText t;
    t.Utf8(text);
    if (!install.empty()) t.Utf8("\nインストール先: ").Utf8(install);
    return t;
}

}  // namespace

DisplayText ManifestUnusableText(const Path& manifestName, ManifestTrouble trouble) {
    DisplayText t;
    // The manifest's name opens the sentence, and each case below supplies the rest of it. A
    // trouble value outside these cases leaves the sentence with no ending, but the advice and
    // kNothingChanged still follow.
    t.Utf8("アップデートの内容の一覧（").Utf8(manifestName).Utf8("）");
    switch (trouble) {
    case ManifestTrouble::kOutside:
        t.Utf8("の場所が、アップデートのフォルダーの外を指しています。");
        break;
    case ManifestTrouble::kMissing:
        t.Utf8("が見つかりません。");
        break;
    case ManifestTrouble::kUnreadable:
        t.Utf8("を読み込めませんでした。");
        break;
    case ManifestTrouble::kMalformed:
        t.Utf8("の内容が正しくありません。");
        break;
    }
    t.Utf8("ダウンロードしたファイルが壊れているか、足りないようです。\n").Utf8(kDownloadAgain);
    return t.Utf8("\n").Utf8(kNothingChanged);
}

DisplayText FaultText(ManifestFault fault) {
    DisplayText t;
    switch (fault) {
    case ManifestFault::kMissing:
        return t.Utf8("ファイルがありません。");
    case ManifestFault::kSize:
        return t.Utf8("大きさが違います。");
    case ManifestFault::kContent:
        return t.Utf8("内容が違います。");
    case ManifestFault::kUnreadable:
        return t.Utf8("読み込めませんでした。ゲームを終了してから、もう一度「アップデート」を押してください。");
    case ManifestFault::kFolderMissing:
        return t.Utf8("フォルダーがありません。");
    case ManifestFault::kNotListed:
        return t.Utf8("アップデートの内容の一覧に載っていません。");
    case ManifestFault::kNoSource:
        return t.Utf8("アップデートの新しいファイルがありません。");
    case ManifestFault::kLinked:
        return t.Utf8("リンクか、ほかの名前も持つファイルです。読み込んでいません。");
    }
    // Reached only for a value outside the enumerators, because every listed case returns; the
    // result is then empty.
    return t;
}

bool LooksNewer(const Manifest& manifest, const std::vector<ManifestTarget>& targets, const ManifestCheck& verdict,
                const Path& root, FileSystem& files) {
    // Only where the update would refuse, or put its files over some.
    bool replaces = !verdict.wrong.empty();
    // A modified finding counts only if it is not kept, since a kept file would not be
    // overwritten.
    for (const ManifestFinding& f : verdict.modified) replaces = replaces || !f.kept;
    if (!replaces) return false;
    std::set<std::string> unknown;
    for (const auto* list : {&verdict.wrong, &verdict.modified})
        for (const ManifestFinding& f : *list) unknown.insert(UpperName(f.path));
    const NewFiles fresh(manifest);
    bool asNew = false;
    for (const ManifestTarget& t : targets) {
        // Folders and targets the update removes say nothing about which build is installed.
        if (t.folder || t.removed) continue;
        const std::string upper = UpperName(t.path);
        if (verdict.upToDate.count(upper)) {
            // Telling only where no accepted build has the new bytes there.
            const ManifestFile* listed = fresh.At(t.path);
            bool old = false;
            for (const ManifestOld& o : manifest.old)
                old = old || (listed && UpperName(o.file.path) == upper && o.file.sha256 == listed->sha256);
            asNew = asNew || !old;
        } else if (!unknown.count(upper) && files.FileExists(root + t.path)) {
            return false;  // as an accepted build has it
        }
    }
    // For example, take target A, up to date with bytes no old entry shares, and target B, which
    // is missing. The result is true. If B existed and was not listed in wrong or modified, the
    // result would be false.
    return asNew;
}

DisplayText NotAcceptedText(const Manifest& manifest, const std::vector<ManifestFinding>& wrong, const Path& install) {
    // One accepted version selects the singular wording below and the advice that mentions
    // cumulative updates.
    const bool one = manifest.accepts.size() == 1;
    DisplayText t;
    t.Utf8("このアップデートは、バージョン ")
        .Utf8(Versions(manifest.accepts))
        .Utf8(" のゲームをバージョン ")
        .Utf8(manifest.version)
        .Utf8(" にするためのものです。");
    t.Utf8("インストールされているゲームは、");
    t.Utf8(one ? "下のファイルがそのバージョンのものと違います。" : "下のファイルがそのどのバージョンのものとも違います。");
    // A file that differs may be the player's as well as another version's;
    // a missing one is another version's or a file lost. A cumulative
    // update names no other.
    bool differs = false;
    for (const ManifestFinding& f : wrong)
        differs = differs || f.finding == ManifestFault::kSize || f.finding == ManifestFault::kContent;
    t.Utf8(differs ? "\nこれらのファイルをゲームやあなたが書き換えた（設定の保存や改造など）なら、元のファイルに戻すか、"
                     "ゲームをインストールし直してから、もう一度「アップデート」を押してください。"
                   : "\n別のバージョンのゲームか、ファイルが足りないようです。"
                     "ゲームをインストールし直してから、このアップデートを当ててください。");
    t.Utf8(one ? "別のバージョンのゲームなら、そのバージョンに合うアップデートか、"
                 "どのバージョンからでも当てられるアップデート（累積アップデート）を使ってください。"
               : "別のバージョンのゲームなら、そのバージョンに合うアップデートを使ってください。");
    t.Utf8("\n").Utf8(kNothingChanged);
    if (!install.empty()) t.Utf8("\nインストール先: ").Utf8(install);
    return Listed(t, Findings(wrong));
}

DisplayText NewerThanUpdateText(const Manifest& manifest, const ManifestCheck& verdict, const Path& install) {
    DisplayText t;
    t.Utf8("このゲームは、すでにこのアップデートより新しいバージョンのようです。このアップデートは、バージョン ")
        .Utf8(Versions(manifest.accepts))
        .Utf8(" のゲームをバージョン ")
        .Utf8(manifest.version)
        .Utf8(" にするためのもので、このゲームに当てる必要はありません。")
        .Utf8("\n")
        .Utf8(kNothingChanged);
    if (!install.empty()) t.Utf8("\nインストール先: ").Utf8(install);
    std::vector<ManifestFinding> differing = verdict.wrong;
    // Wrong and modified findings are merged into one list. The stable sort orders them by path
    // using <, and keeps a wrong finding before a modified one with an equal path.
    differing.insert(differing.end(), verdict.modified.begin(), verdict.modified.end());
    std::stable_sort(differing.begin(), differing.end(),
                     [](const ManifestFinding& a, const ManifestFinding& b) { return a.path < b.path; });
    t.Utf8("\n次のファイルは、バージョン ").Utf8(manifest.version).Utf8(" のものとも違います。");
    return Listed(t, Findings(differing));
}

DisplayText ModifiedRefusedText(const Manifest& manifest, const std::vector<ManifestFinding>& modified,
                                const Path& install) {
    std::vector<std::string> known = manifest.accepts;
    // The new version is added to the accepted ones, so the list names every build the update
    // knows.
    known.push_back(manifest.version);
    DisplayText head;
    head.Utf8("下のファイルは、このアップデートが知っているどのバージョン（")
        .Utf8(Versions(known))
        .Utf8("）のものとも違います。ゲームやあなたが書き換えたか、改造されたか、壊れているようです。"
              "このアップデートは、そのようなファイルを置き換えないように作られています。")
        .Utf8("\n元のファイルに戻すか、ゲームをインストールし直してから、もう一度「アップデート」を押してください。")
        .Utf8("\n")
        .Utf8(kNothingChanged);
    if (!install.empty()) head.Utf8("\nインストール先: ").Utf8(install);
    return Listed(head, Findings(modified));
}

DisplayText ModifiedReplacedText(const Manifest& manifest, const std::vector<ManifestFinding>& modified,
                                 const Path& install) {
    std::vector<Failure> lines;
    for (const ManifestFinding& f : modified) {
        DisplayText what;
        // A kept finding takes precedence over a removed one, and a removed one over a replaced
        // one.
        if (f.kept) what.Utf8("そのままにしました。");
        else if (f.removed) what.Utf8("削除しました。");
        else what.Utf8("バージョン ").Utf8(manifest.version).Utf8(" のファイルにしました。");
        lines.push_back({DisplayText().Utf8(f.path), what});
    }
    return Listed(Heading("アップデートが完了しました。\n"
                          "次のファイルは、このアップデートが知っているどのバージョンのものとも違っていました"
                          "（ゲームやあなたが書き換えたか、改造されたか、壊れていたようです）。",
                          install),
                  lines);
}

DisplayText StoodText(const DisplayText& modified, const DisplayText& line, bool alreadyNew) {
    DisplayText t;
    // With a box of replaced files, the line follows after a blank line. Without one, it is headed
    // by the completion sentence unless the install was already new. The line is appended even
    // when it is empty.
    if (!modified.Empty()) t.Append(modified).Utf8("\n\n");
    else if (!alreadyNew) t.Utf8("アップデートが完了しました。\n");
    return t.Append(line);
}

DisplayText DisplayVersionNotSetText(const std::string& version, const std::string& reason) {
    DisplayText t;
    t.Utf8("Windows のアプリの一覧に出るこのゲームのバージョンを、").Utf8(version).Utf8(" に書き換えられませんでした");
    // The system's reason is shown in parentheses only when there is one.
    if (!reason.empty()) t.Utf8("（").Utf8(reason).Utf8("）");
    return t.Utf8("。ゲームのファイルはバージョン ").Utf8(version).Utf8(" になっていて、このまま遊べます。");
}

DisplayText BrokenUpdateText(const Path& manifestName, const std::vector<ManifestFinding>& broken) {
    DisplayText head;
    head.Utf8("アップデートのファイルが、その内容の一覧（")
        .Utf8(manifestName)
        .Utf8("）と合いません。ダウンロードしたファイルが壊れているか、足りないようです。\n")
        .Utf8(kDownloadAgain)
        .Utf8("\n")
        .Utf8(kNothingChanged);
    return Listed(head, Findings(broken));
}

DisplayText UpToDateText(const Manifest& manifest) {
    return DisplayText().Utf8("このゲームはすでに最新です（バージョン ").Utf8(manifest.version).Utf8("）。");
}

DisplayText WrittenHashText(const Path& manifestName) {
    // Unlike the other manifest texts, this one does not end with kNothingChanged.
    return DisplayText()
        .Utf8("書き込んだ新しいファイルの内容が、アップデートの内容の一覧（")
        .Utf8(manifestName)
        .Utf8("）と違います。ダウンロードしたファイルが壊れているか、アップデートの途中で書き換えられたようです。")
        .Utf8(kDownloadAgain);
}

DisplayText LinkedInstallText(const std::vector<ManifestFinding>& linked, const Path& install) {
    DisplayText head;
    head.Utf8("ゲームのフォルダーにある下のファイルは、リンクか、ほかの名前も持つファイル（ハードリンク）になっているか、"
              "ゲームのフォルダーの外にあります。安全のため、これらのファイルは読み込まず、アップデートをやめました。")
        .Utf8("\nゲームをインストールし直してから、もう一度「アップデート」を押してください。")
        .Utf8("\n")
        .Utf8(kNothingChanged);
    if (!install.empty()) head.Utf8("\nインストール先: ").Utf8(install);
    return Listed(head, Findings(linked));
}

extern const char kRunLockHeld[] =
    "このゲームのフォルダーは、ほかの tamsork がアップデートに使っています。ほかの tamsork を閉じてから、"
    "もう一度「アップデート」を押してください。";

extern const char kStagingNotOurs[] =
    "作業用のフォルダー（~tamsork-run）は、tamsork が作ったものではありません。安全のため、このフォルダーは使いません。"
    "このフォルダーを削除してから、もう一度「アップデート」を押してください。";

}  // namespace tamsork
