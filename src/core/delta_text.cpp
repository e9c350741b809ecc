/*
 * Builds the Japanese messages shown when a delta cannot be used: no matching version, a damaged
 * delta file, or a folder the new file cannot be created in.
 */
#include "core/delta_text.h"

namespace tamsork {

DisplayText DeltaNoMatchText(const std::vector<std::string>& versions) {
    std::string names;
    // Joined with an ideographic comma, with none before the first, so {"1.0", "1.2"} gives
    // "1.0、1.2".
    for (const std::string& v : versions) names += (names.empty() ? "" : "、") + v;
    return DisplayText()
        .Utf8("このアップデートはこのファイルを差分で直します。差分はバージョン ")
        .Utf8(names)
        .Utf8(" のファイルにだけ使えますが、インストールされたファイルはそのどれとも違います"
              "（ゲームやあなたが書き換えたか、改造されたか、壊れていたようです）。"
              "ゲームをインストールし直してから、もう一度「アップデート」を押してください。");
}

DisplayText DeltaDamagedText(const std::string& deltaFile) {
    return DisplayText()
        .Utf8("アップデートの差分ファイル（")
        .Utf8(deltaFile)
        .Utf8("）が壊れているか、足りません。アップデートをもう一度ダウンロードして、"
              "zip ファイルの中身をすべて同じフォルダーに展開し直してください。");
}

const char kDeltaNeedsRoom[] =
    "このファイルのフォルダーには新しいファイルを作れないため、差分を当てられません。"
    "フォルダーへの書き込みを許可してから、もう一度「アップデート」を押してください。";

}  // namespace tamsork
