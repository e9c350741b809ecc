/*
 * Decides whether tamsork.exe runs without init.ini from inside the temporary folder, and builds
 * the two Japanese boxes that tell the user to extract the whole zip.
 */
#include "core/archive.h"

#include "core/install_folder.h"

namespace tamsork {

bool StartedInsideArchive(const Path& programFolder, const Path& tempFolder, bool hasInitIni) {
    // An init.ini beside the program, or an unknown temporary folder, rules the case out before
    // any path is compared.
    return !hasInitIni && !tempFolder.empty() && IsInsideFolder(programFolder, tempFolder);
}

DisplayText ArchiveNotice() {
    return DisplayText()
        .Utf8("tamsork.exe が zip ファイルの中から直接起動されました。このままではアップデートできません。\n\n"
              "zip ファイルを右クリックして「すべて展開」を選び、中身をすべて展開してください。"
              "展開してできたフォルダーの中の tamsork.exe を起動すると、アップデートできます。");
}

DisplayText AloneNotice() {
    return DisplayText()
        .Utf8("tamsork.exe と同じフォルダーに、アップデートのファイル（init.ini など）がありません。"
              "tamsork.exe だけをコピーしたり移動したりしても、アップデートはできません。\n\n"
              "ダウンロードした zip ファイルの中身をすべて一つのフォルダーに展開し、"
              "そのフォルダーの中の tamsork.exe を起動してください。");
}

}  // namespace tamsork
