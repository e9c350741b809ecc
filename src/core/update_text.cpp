#include "core/update_text.h"

#include <string>
#include <utility>

namespace tamsork {

extern const char kNotDone[] = "アップデートは行われませんでした。";
extern const char kHeading[] = "次のファイルをアップデートできませんでした。";
extern const char kNothingChanged[] = "ファイルは何も変更されていません。";

DisplayText Question(const AnsiString& name) {
    return Format("%sのバックアップを取りますか？", name).Utf8("\n").Utf8("*アンインストーラーでは削除されません。");
}

// Bytes in MB (MiB), rounded up, at least 1.
std::uint64_t Megabytes(std::uint64_t bytes) {
    std::uint64_t mib = (bytes + (1u << 20) - 1) >> 20;
    return mib == 0 ? 1 : mib;
}

Failure EntryFailure(const AnsiString& name, DisplayText reason) {
    return {DisplayText().Ansi(name), std::move(reason)};
}

DisplayText Report(const std::vector<Failure>& failures, const char* heading, bool nothingChanged,
                   const Path& install) {
    DisplayText report;
    report.Utf8(heading);
    if (!install.empty()) report.Utf8("\nインストール先: ").Utf8(install);
    for (const Failure& f : failures) {
        report.Utf8("\n");
        if (!f.name.Empty()) report.Append(f.name).Utf8(": ");
        report.Append(f.reason);
    }
    if (nothingChanged) report.Utf8("\n").Utf8(kNothingChanged);
    return report;
}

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
    if (o.trouble != Trouble::kDiskFull) return ReasonText(o, volume);
    DisplayText t;
    t.Utf8("ドライブ ").Utf8(volume).Utf8(" の空き容量が足りません。このアップデートには、このドライブに ")
        .Utf8(std::to_string(Megabytes(bytes)))
        .Utf8(" MB の空きが必要です。あと ")
        .Utf8(std::to_string(Megabytes(o.shortBy)))
        .Utf8(" MB 以上の空きを作ってから、もう一度「アップデート」を押してください。");
    return t;
}

DisplayText JournalFailureText(const Outcome& o) {
    return DisplayText().Utf8("アップデートの記録を書き込めませんでした: ").Append(ReasonText(o, Path()));
}

DisplayText ReasonText(const Outcome& o, const Path& folder) {
    DisplayText t;
    switch (o.trouble) {
    case Trouble::kNone:
        break;
    case Trouble::kInUse:
        t.Utf8("ほかのプログラムが使用中です。");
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
        t.Utf8("同じ名前のフォルダーがあります。そのフォルダーを移動してから、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kUnreadable:
        t.Utf8("新しいファイルを読み込めません。アップデートのファイルを展開し直してください。");
        break;
    case Trouble::kLink:
        t.Utf8("フォルダーの代わりにリンク（ジャンクション、シンボリックリンク、マウントポイント）があります。安全のため、リンクの先には書き込みません。");
        break;
    case Trouble::kOther:
        break;
    }
    if (!o.system.empty()) {
        if (t.Empty()) t.Utf8(o.system);
        else t.Utf8("（").Utf8(o.system).Utf8("）");
    } else if (t.Empty()) {
        t.Utf8("不明なエラーです。");
    }
    return t;
}

}  // namespace tamsork
