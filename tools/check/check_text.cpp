/*
 * Holds every finding text and every word and output line of tamsork-check in one table, kRows,
 * with one row per Text value in the enum's order. Each row pairs a finding code with a Japanese
 * and an English text. RowOf turns a Text into its row by using the enum's value as an index;
 * InOrder and the static_assert below prove at compile time that this index is right. Code reads a
 * row's code, Say hands both of a row's texts and the args to the two-text Say overload, and Word
 * picks one text by language itself. A new Text value therefore needs a row at the same position
 * in kRows, or the build stops.
 */
#include "check_text.h"

#include <cstddef>
#include <iterator>

namespace tamsork {
namespace {

// One row of the table, and the only shape the lookups below read.
struct Row {
    // The Text this row is for, repeated in the row so that InOrder can compare it with the row's
    // index; RowOf itself never reads it.
    Text text;
    // The finding's code. Several Texts share one code so that findings of one kind carry one
    // code: "bad-header" for the three header texts, "path-absolute" for kPathAbsolute and
    // kNameAbsolute, "quotes" for kQuotesPlace and kAppNameQuotes, and "unknown-key" for the four
    // unknown-key texts. It is empty on the rows that serve as words, labels and output lines
    // (kFolderNameWord, kUsage and the like). Code then returns that empty view.
    std::string_view code;
    // The Japanese text. A row's two texts are used together, so both hold the same number of {}
    // places, matching the args that callers pass. For example, CheckLines passes kDupKey three
    // args (the key, its section and the winning line's number), and both of that row's texts hold
    // three. kIniUnreadable's Japanese text is empty.
    std::string_view ja;
    // The English text. Word returns it only for Language::English; Say passes it on alongside the
    // Japanese text. In kDupTargetBoth it numbers its places ({0} to {4}) and puts {4} before {3},
    // while the Japanese text takes the same five args plainly in order.
    std::string_view en;
};

// In the order of Text.
constexpr Row kRows[] = {
    {Text::kNoReadme, "no-readme",
     "readme.txt がフォルダーにありません。tamsork は起動時に readme.txt を表示するため、"
     "これがないと「readme.txt は開けません」と出て起動しません。readme.txt を tamsork.exe と"
     "同じフォルダーに入れてください。",
     "there is no readme.txt in the folder: tamsork shows readme.txt when it starts, so without "
     "it it says \"readme.txt は開けません\" (readme.txt can't be opened) and does not start. Put a "
     "readme.txt beside tamsork.exe."},
    {Text::kNoAppName, "no-appname", "INIT/APPNAME がないか空です。ゲームが見つからず、アップデートできません。",
     "INIT/APPNAME is missing or empty: the game is never found and nothing can be updated."},
    {Text::kNoFiles, "no-files",
     "ファイル一覧も削除の一覧も空です (FILES/NAME1 と DELETE/NAME1 がないか空です)。何もアップデート"
     "されません。",
     "both the file list and the list of removals are empty (FILES/NAME1 and DELETE/NAME1 are "
     "missing or empty): nothing is updated."},

    {Text::kQuotesPlace, "quotes",
     "{}{} の値が引用符で囲まれています。tamsork は引用符も{}の一部として読むため、{}"
     "引用符を外してください: {}{}={}",
     "the value of {}{} is in quotation marks: tamsork reads the marks as part of the {}, so {} "
     "Drop them: {}{}={}"},
    {Text::kFolderNameWord, "", "フォルダー名", "folder name"},
    {Text::kFileNameWord, "", "ファイル名", "file name"},
    {Text::kQuotesFolderLost, "", "フォルダーが見つからず、このファイルはアップデートされません。",
     "the folder is never found and the file is not updated."},
    {Text::kQuotesFileLost, "", "このファイルは見つかりません。", "the file is never found."},
    {Text::kPathConstant, "path-constant",
     "PATH{} の「{}」に Inno Setup の定数 ({app} など) があります。tamsork は定数を置き換えず、"
     "そのままの名前のフォルダーを探します。PATH にはインストール先から見たフォルダーだけを書きます"
     " ({app}\\data\\ なら PATH{}=data\\)。",
     "PATH{} \"{}\" holds an Inno Setup constant ({app} or the like): tamsork does not replace "
     "constants and looks for a folder of that very name. PATH holds only the folder as seen from "
     "the install folder ({app}\\data\\ becomes PATH{}=data\\)."},
    {Text::kPathAbsolute, "path-absolute",
     "PATH{} の「{}」は{}です。PATH はいつもインストール先のフォルダーの後ろに付けられるので、"
     "別の場所は指せません。インストール先から見たフォルダーを書いてください (例: PATH{}=data\\)。",
     "PATH{} \"{}\" is {}: PATH always goes after the install folder, so it can't point "
     "anywhere else. Write the folder as seen from the install folder (PATH{}=data\\, say)."},
    {Text::kNameAbsolute, "path-absolute",
     "NAME{} の「{}」は{}です。NAME はアップデート用フォルダーとインストール先の中のファイル名"
     "です。ファイル名だけを書いてください。",
     "NAME{} \"{}\" is {}: NAME is a file name inside the update folder and the install "
     "folder. Write the file name only."},
    {Text::kDrivePathWord, "", "ドライブ付きのパス", "a path with a drive"},
    {Text::kUncPathWord, "", "ネットワーク (UNC) のパス", "a network (UNC) path"},
    {Text::kPathParent, "path-parent",
     "{}{} の「{}」に「..」があります。「..」は一つ上のフォルダーを指し、インストール先の外に"
     "ファイルを書くことになります。インストール先の中のフォルダーだけを書いてください。",
     "{}{} \"{}\" holds \"..\", which climbs to the folder above: the file would be written "
     "outside the install folder. Name only folders inside the install folder."},

    {Text::kAppNameBraces, "appname-braces",
     "APPNAME が「{{」で始まっています。.iss の AppId={{...} の「{{」は「{」一つを表す書き方で、"
     "本当の ID は「{」一つで始まります。APPNAME={} と書いてください。",
     "APPNAME starts with \"{{\": in the .iss, AppId={{...} is how \"{\" is written, and the real id "
     "starts with one \"{\". Write APPNAME={}."},
    {Text::kAppNameIs1, "appname-is1",
     "APPNAME が「_is1」で終わっています。「_is1」は tamsork が自分で付けるので、"
     "レジストリーのキー名から写すときは外してください。APPNAME={} と書いてください。",
     "APPNAME ends with \"_is1\": tamsork adds \"_is1\" itself, so drop it when copying the "
     "registry key's name. Write APPNAME={}."},
    {Text::kAppNameSpace, "appname-space",
     "APPNAME の前か後ろに全角スペースがあります (目に見えません)。全角スペースは取り除かれず ID の"
     "一部になるため、ゲームが見つかりません。APPNAME={} と書いてください。",
     "APPNAME has a full-width space (invisible) before or after it: full-width spaces are not "
     "trimmed and become part of the id, so the game is never found. Write APPNAME={}."},
    {Text::kAppNameGuid, "appname-guid",
     "APPNAME が「{」「}」のない GUID です。Inno Setup の AppId が GUID なら、本当の ID は"
     "「{」で始まり「}」で終わります (.iss の AppId={{{}} の ID は {{}})。APPNAME={{}} と書いてください。",
     "APPNAME is a GUID without its braces: when Inno Setup's AppId is a GUID, the real id starts "
     "with \"{\" and ends with \"}\" (the id of AppId={{{}} in the .iss is {{}}). Write APPNAME={{}}."},
    {Text::kAppNameQuotes, "quotes",
     "APPNAME が引用符で囲まれています。引用符も ID の一部として読まれるため、ゲームが見つかりません。"
     "APPNAME={} と書いてください。",
     "APPNAME is in quotation marks: the marks are read as part of the id, so the game is never "
     "found. Write APPNAME={}."},

    {Text::kUnknownSection, "unknown-section",
     "セクション [{}] は tamsork が読みません。tamsork が読むのは [INIT]、[FILES]、[DELETE] だけで、"
     "このセクションのキーはすべて無視されます。{}",
     "tamsork never reads section [{}]: it reads [INIT], [FILES] and [DELETE] only, and every key of "
     "this one is ignored. {}"},
    {Text::kSuggestFiles, "", "[FILES] のつもりなら、そう書いてください。", "Did you mean [FILES]?"},
    {Text::kSuggestInit, "", "[INIT] のつもりなら、そう書いてください。", "Did you mean [INIT]?"},
    {Text::kListKeyInInit, "unknown-key",
     "キー {} は [INIT] にあるため読まれません。ファイル一覧のキーは [FILES] に書いてください。",
     "key {} is in [INIT] and never read: the keys of the file list belong in [FILES]."},
    {Text::kUnknownInitKey, "unknown-key",
     "キー {} は tamsork が読みません。[INIT] で読むのは TITLE、TEXT、APPNAME、MANIFEST、"
     "REFUSEMODIFIED だけです。綴りを確かめてください。",
     "tamsork never reads key {}: in [INIT] it reads TITLE, TEXT, APPNAME, MANIFEST and "
     "REFUSEMODIFIED only. Check the spelling."},
    {Text::kUnknownFilesKey, "unknown-key",
     "キー {} は tamsork が読みません。[FILES] で読むのは NAMEk、PATHk、BACKUPk、FROMk、"
     "NEWFOLDERk (k は 1 から1000 までの番号、先頭に 0 を付けない) だけです。綴りを確かめてください。",
     "tamsork never reads key {}: in [FILES] it reads NAMEk, PATHk, BACKUPk, FROMk and "
     "NEWFOLDERk only (k a number from 1 to 1000, without leading zeros). Check the spelling."},
    {Text::kUnknownDeleteKey, "unknown-key",
     "キー {} は tamsork が読みません。[DELETE] で読むのは NAMEk、PATHk、FOLDERk (k は 1 から"
     "1000 までの番号、先頭に 0 を付けない) だけです。綴りを確かめてください。",
     "tamsork never reads key {}: in [DELETE] it reads NAMEk, PATHk and FOLDERk only (k a "
     "number from 1 to 1000, without leading zeros). Check the spelling."},

    {Text::kUtf16, "utf16",
     "UTF-16 で保存されています。tamsork は最初の NUL バイトで読むのをやめるため、何も読まれません。"
     "BOM なしの Shift-JIS で保存してください。",
     "the file is saved as UTF-16: tamsork stops reading at the first NUL byte, so nothing is "
     "read. Save it as Shift-JIS without a byte-order mark."},
    {Text::kBomBeforeHeader, "bom-utf8",
     "UTF-8 のバイト順マーク (BOM) があります。tamsork はその 3 バイトも 1 行目の一部として"
     "読むため、{} は見出しにならず、次の見出しまでの行は無視されます。"
     "BOM なしの Shift-JIS で保存してください。",
     "UTF-8 byte-order mark: tamsork reads its 3 bytes as part of line 1, so {} is no header "
     "and the lines up to the next header are ignored. Save the file as Shift-JIS without a "
     "byte-order mark."},
    {Text::kBom, "bom-utf8",
     "UTF-8 のバイト順マーク (BOM) があります。tamsork はその 3 バイトも 1 行目の一部として"
     "読みます。BOM なしの Shift-JIS で保存してください。",
     "UTF-8 byte-order mark: tamsork reads its 3 bytes as part of line 1. Save the file as "
     "Shift-JIS without a byte-order mark."},
    {Text::kNul, "nul",
     "NUL バイト (値 0 のバイト) があります。tamsork はここで読むのをやめ、ここからの {} バイトは読まれません。",
     "NUL byte (a byte of value 0): tamsork stops reading here; the {} bytes from here on are not read."},
    {Text::kUtf8NoBom, "utf8-no-bom",
     "UTF-8 (BOM なし) で保存されています。tamsork は Shift-JIS として読むため、タイトルや状態表示の"
     "日本語は化け、日本語の名前のファイルは見つかりません。メモ帳なら「名前を付けて保存」で文字コードを"
     "「ANSI」(日本語版 Windows では Shift-JIS) にして保存し直してください。",
     "the file is saved as UTF-8 without a byte-order mark: tamsork reads it as Shift-JIS, so Japanese "
     "in the caption and status text is garbled and files with Japanese names are never found. Save it "
     "again as Shift-JIS (in Notepad: Save As, encoding \"ANSI\" on a Japanese Windows)."},
    {Text::kReadmeSample, "readme-sample",
     "readme.txt は見本のままです（「{}」があります）。プレイヤーはこれを読んでアップデートします。"
     "ゲームの名前、更新の内容、問い合わせ先を書き換えてください。",
     "readme.txt is still the sample (it holds \"{}\"): players read it to update. Rewrite the game's name, what "
     "the update changes and where to ask."},
    {Text::kReadmeEncoding, "readme-encoding",
     "readme.txt が {} で保存されています。tamsork は readme.txt を Shift-JIS として表示するため、"
     "プレイヤーには文字化けして見えます。Shift-JIS (メモ帳では「ANSI」) で保存し直してください。",
     "readme.txt is saved as {}: tamsork shows readme.txt as Shift-JIS text, so players see it "
     "garbled. Save it again as Shift-JIS (\"ANSI\" in Notepad on a Japanese Windows)."},

    {Text::kHeaderFullWidthSpace, "bad-header",
     "見出しの「]」の後ろに全角スペースがあります (目に見えません)。このため見出しになりません。"
     "「]」の後ろの全角スペースを消してください: {}",
     "a full-width space (invisible) follows the \"]\" of the header, so it is no header. "
     "Delete the full-width space after \"]\": {}"},
    {Text::kBadHeaderInSection, "bad-header",
     "「[」で始まりますが見出しではありません (「]」で終わっていません。見出しの後ろに注釈は"
     "書けません)。次の見出しまでの行は [{}] のものになります。",
     "starts with \"[\" but is no header (it does not end with \"]\"; no comment may follow a "
     "header): the lines up to the next header belong to section [{}]."},
    {Text::kBadHeader, "bad-header",
     "「[」で始まりますが見出しではありません (「]」で終わっていません。見出しの後ろに注釈は"
     "書けません)。次の見出しまでの行は無視されます。",
     "starts with \"[\" but is no header (it does not end with \"]\"; no comment may follow a "
     "header): the lines up to the next header are ignored."},
    {Text::kOrphan, "orphan", "最初の見出しより前にあるため無視されます。",
     "comes before the first section header and is ignored."},
    {Text::kNoEquals, "no-equals", "「=」がないため無視されます (キーではありません)。",
     "has no \"=\" and is ignored (it is no key)."},
    {Text::kDupSection, "dup-section",
     "[{}] はもう一度 {} 行目にもあります。同じ名前のセクションは最後のものだけが使われ、"
     "このセクションのキーはすべて無視されます。",
     "section [{}] occurs again on line {}: only the last section of a name is used, so every key "
     "of this one is ignored."},
    {Text::kDupKey, "dup-key", "キー {} は [{}] の {} 行目にもあります。最後のものが使われ、この行は無視されます。",
     "key {} occurs again in [{}] on line {}: the last one wins, this line is ignored."},

    {Text::kNameUnread, "name-unread",
     "キー {} はファイル名として読まれません。番号は 1 からの 10 進数で、先頭に 0 を付けません "
     "(NAME1、NAME2、…)。",
     "key {} is never read as a file name: the numbers are decimal from 1, without leading "
     "zeros (NAME1, NAME2, ...)."},
    {Text::kNameOver1000, "name-over-1000", "{} は読まれません。tamsork が読むのは NAME1000 までです。",
     "{} is never read: tamsork reads NAME1 to NAME1000 only."},
    {Text::kNameGapEmpty, "name-gap",
     "{} は読まれません。NAME{} ({} 行目) が空なので、{}はそこで終わります。"
     "番号は 1 から飛ばさずに付けてください。",
     "{} is never read: NAME{} (line {}) is empty, so {} ends there. Number "
     "the files from 1 without a gap."},
    {Text::kNameGapMissing, "name-gap",
     "{} は読まれません。NAME{} がないので、{}はその前で終わります。"
     "番号は 1 から飛ばさずに付けてください。",
     "{} is never read: there is no NAME{}, so {} ends before it. Number "
     "the files from 1 without a gap."},
    {Text::kFileListWord, "", "ファイル一覧", "the file list"},
    {Text::kDeleteListWord, "", "[DELETE] の一覧", "the list of [DELETE]"},

    {Text::kDupTargetBoth, "dup-target",
     "{}{} の「{}」は、{} 行目の{}と同じファイルです (Windows は大文字と小文字、全角の大文字と小文字、"
     "「/」と「\\」を区別しません)。[FILES] と [DELETE] が同じファイルを指すと、tamsork はアップデートを"
     "始めません。どちらか一方だけを書いてください。",
     "{0}{1} \"{2}\" is the same file as the {4} on line {3} (Windows does not tell upper from lower "
     "case, full-width letters included, nor \"/\" from \"\\\"). When [FILES] and [DELETE] name "
     "one file, tamsork does not start the update. Keep one of the two."},
    {Text::kRemovalWord, "", "削除", "removal"},
    {Text::kFileListEntryWord, "", "ファイル一覧の項目", "file list entry"},
    {Text::kDupTarget, "dup-target",
     "{}{} は{}「{}」を指していますが、{} 行目も同じ{}を指しています (大文字と小文字、全角の大文字と"
     "小文字、「/」と「\\」は区別されません)。一つの{}には一つの項目だけを書いてください。",
     "{}{} names the {} \"{}\", and so does line {} (Windows does not tell upper from lower "
     "case, full-width letters included, nor \"/\" from \"\\\"). Give each {} one entry only."},
    {Text::kFolderWord, "", "フォルダー", "folder"},
    {Text::kFileWord, "", "ファイル", "file"},
    {Text::kFromOutside, "from-outside",
     "FROM{} の「{}」はアップデート用フォルダーの外を指しています。FROM はアップデート用フォルダー"
     "から見た場所で、ドライブ、先頭の「\\」、「..」は書けません。新しいファイルをアップデート用"
     "フォルダーの中に置き、そこから見た場所を書いてください (例: FROM{}=game\\{})。",
     "FROM{} \"{}\" points outside the update folder: FROM is a place as seen from the update "
     "folder, without a drive, a leading \"\\\" or \"..\". Put the new file inside the update "
     "folder and write its place from there (FROM{}=game\\{}, say)."},
    {Text::kFromMissing, "from-missing",
     "FROM{} の「{}」がアップデート用フォルダーにありません。tamsork は何も変えずに止まり、"
     "zip ファイルをすべて展開し直すようプレイヤーに言います。場所と綴りを確かめてください。",
     "FROM{} \"{}\" is not in the update folder: tamsork stops with nothing changed and tells the "
     "player to extract the whole zip file again. Check the place and the spelling."},
    {Text::kOwnFile, "own-file",
     "NAME{} の「{}」は、FROM{} がないのでアップデート用フォルダーの {} (tamsork 自身の説明書か"
     "設定) から取られ、それがゲームに入ります。ゲームの {} はアップデート用フォルダーの別の"
     "フォルダーに置き、その場所を書いてください: FROM{}=game\\{}{}",
     "NAME{} \"{}\" has no FROM{}, so it is taken from the update folder's {} (tamsork's own "
     "readme or settings) and that goes into the game. Put the game's {} in a sub-folder of the "
     "update folder and write its place: FROM{}=game\\{}{}"},
    {Text::kFileMissing, "file-missing",
     "ファイル「{}」(NAME{}) がフォルダーにありません。tamsork はこのファイルを何も言わずに"
     "飛ばします。",
     "the file \"{}\" of NAME{} is not in the folder: tamsork passes over it without a message."},
    {Text::kPathBackslash, "path-backslash",
     "PATH{} の「{}」が「\\」で終わっていません。PATH と NAME の間には何も足されないので、"
     "インストール先には別の名前のファイル「{}」ができます。PATH{}={}\\ と書いてください。",
     "PATH{} \"{}\" does not end with \"\\\": nothing is put between PATH and NAME, so the "
     "install gets a file of another name, \"{}\". Write PATH{}={}\\."},
    {Text::kBackupSubfolder, "backup-subfolder",
     "NAME{} の「{}」にフォルダーが含まれているため、バックアップ「backup.{}」は存在しない"
     "フォルダー「backup.{}」の中に作ろうとして必ず失敗し、このファイルはアップデートされません。"
     "フォルダーは PATH に書いてください: PATH{}={} と NAME{}={} (新しいファイルはアップデート用"
     "フォルダーの直下に置きます)。",
     "NAME{} \"{}\" has a folder part, so its backup \"backup.{}\" would go into a folder "
     "\"backup.{}\" that does not exist: the backup always fails and this file is not "
     "updated. Put the folder in PATH: PATH{}={} and NAME{}={} (with the new file at the top "
     "of the update folder)."},
    {Text::kBackupNotInteger, "backup-not-integer",
     "BACKUP{} の「{}」は整数ではないので 0 とみなされ、バックアップの確認はありません。"
     "確認するなら 1 と書いてください。",
     "BACKUP{} \"{}\" is not an integer, so it counts as 0 and the user is not asked about a "
     "backup. Write 1 to ask."},
    {Text::kFolderKept, "folder-kept",
     "[DELETE] のこのフォルダーには {} 行目のファイルが入るため、空にならず、消されません。"
     "フォルダーを消すなら、その中のファイルを [FILES] から外してください。",
     "this folder of [DELETE] gets the file of line {}, so it is never empty and never "
     "removed. To remove the folder, take the files in it out of [FILES]."},
    {Text::kDeletePathBackslash, "path-backslash",
     "[DELETE] の PATH{} の「{}」が「\\」で終わっていません。PATH と NAME の間には何も足されないので、"
     "別の名前のファイル「{}」を消そうとします。PATH{}={}\\ と書いてください。",
     "PATH{} \"{}\" of [DELETE] does not end with \"\\\": nothing is put between PATH and NAME, "
     "so a file of another name, \"{}\", would be removed. Write PATH{}={}\\."},
    {Text::kDeleteUninstaller, "delete-uninstaller",
     "[DELETE] NAME{} の「{}」は Inno Setup のアンインストーラーのファイルです。消すとプレイヤーは"
     "ゲームをアンインストールできなくなります。この項目を消してください (古い版をインストール先から"
     "取ったときに紛れ込みます)。",
     "[DELETE] NAME{} \"{}\" is a file of Inno Setup's uninstaller: removed, the player can no "
     "longer uninstall the game. Drop the entry (it slips in when the old build is taken from "
     "an install)."},
    {Text::kFolderBackslash, "folder-backslash",
     "[DELETE] NAME{} の「{}」(FOLDER{}=1) が「\\」で終わっています。フォルダーの名前は「\\」を"
     "付けずに書き、その上のフォルダーは PATH{} に書いてください。",
     "[DELETE] NAME{} \"{}\" (FOLDER{}=1) ends with \"\\\": write the folder's name without "
     "it, and the folders above it in PATH{}."},
    {Text::kNewFolder, "new-folder",
     "NAME{} のフォルダー「{}」がこのパソコンのインストール先にありません。NEWFOLDER{} がないと tamsork は"
     "フォルダーを作らないので、アップデート全体が失敗します。新しいフォルダーなら NEWFOLDER{}=1 と書いてください。",
     "the folder of NAME{}, \"{}\", is missing in the install on this machine: without NEWFOLDER{} "
     "tamsork makes no folder, so the whole update fails. If the folder is new, write NEWFOLDER{}=1."},

    {Text::kTextAmpersand, "text-ampersand",
     "TEXT に「&」があります。状態表示は「&」を表示せず、次の文字に下線を引きます。「&」を見せるには"
     "二つ重ねて書いてください: TEXT={}",
     "TEXT holds \"&\": the status line does not show it but underlines the next character. Write it "
     "twice to show one: TEXT={}"},
    {Text::kTextLong, "text-long",
     "TEXT が長すぎます。状態表示に見えるのは全角でおよそ 35 文字 (半角 70 文字) までで、それより後ろは"
     "ウィンドウの外に切れて見えません。短くしてください。",
     "TEXT is too long: the status line shows about 35 full-width (70 half-width) characters, and "
     "the rest is cut off at the window's edge. Shorten it."},

    {Text::kRefuseNoManifest, "refuse-no-manifest",
     "REFUSEMODIFIED=1 はマニフェスト (MANIFEST) があるときだけ働きます。MANIFEST がないので、"
     "書き換えられたファイルも断られずに置き換えられます。tamsork-make で作るとマニフェストが付きます。",
     "REFUSEMODIFIED=1 works only with a manifest (MANIFEST): without one, a modified file is "
     "replaced, not refused. tamsork-make writes a manifest."},
    {Text::kManifestOutside, "manifest-outside",
     "MANIFEST の「{}」はアップデート用フォルダーの外を指しています。マニフェストはアップデート用フォルダー"
     "の中に置き、そこから見た名前を書いてください (例: MANIFEST=manifest.txt)。",
     "MANIFEST \"{}\" points outside the update folder: put the manifest inside the update folder "
     "and write its name as seen from there (MANIFEST=manifest.txt, say)."},
    {Text::kManifestMissing, "manifest-missing",
     "MANIFEST の「{}」がアップデート用フォルダーにありません (または読めません)。tamsork はダウンロードが"
     "壊れているとみなし、何も変えずにアップデートを断ります。tamsork-make で作り直してください。",
     "MANIFEST \"{}\" is not in the update folder (or can't be read): tamsork takes the download for "
     "damaged and refuses the update, changing nothing. Make the update again with tamsork-make."},
    {Text::kManifestMalformed, "manifest-malformed",
     "マニフェスト「{}」が読めない形です ({})。tamsork はダウンロードが壊れているとみなし、何も変えずに"
     "アップデートを断ります。tamsork-make で作り直してください。",
     "the manifest \"{}\" is malformed ({}): tamsork takes the download for damaged and refuses the "
     "update, changing nothing. Make the update again with tamsork-make."},
    {Text::kManifestLacksEntry, "manifest-entry",
     "NAME{} の「{}」がマニフェストにありません。tamsork は書いたファイルを確かめられず、アップデートを"
     "断ります。init.ini を手で書き足したなら、tamsork-make で作り直してください。",
     "NAME{} \"{}\" is not in the manifest: tamsork can't prove the file it writes and refuses the "
     "update. If init.ini was added to by hand, make the update again with tamsork-make."},
    {Text::kManifestDiffers, "manifest-differs",
     "{} の新しいファイルはマニフェストの記録と違います ({} バイト、記録では {} バイト{})。作った後に"
     "書き換えられたか、壊れています。tamsork はこのアップデートを断ります。tamsork-make で作り直して"
     "ください。",
     "the new file of {} differs from the manifest ({} bytes, the manifest says {}{}): it was changed "
     "after making, or is damaged. tamsork refuses this update. Make the update again with "
     "tamsork-make."},
    {Text::kOtherContentsWord, "", "、中身が違います", ", other contents"},
    {Text::kManifestRemovesNew, "manifest-entry",
     "[DELETE] NAME{} の「{}」は、マニフェストでは新しい版にあるファイルです。tamsork は消したうえで"
     "足りないとみなします。どちらが正しいか確かめ、tamsork-make で作り直してください。",
     "[DELETE] NAME{} \"{}\" is a file of the new build by the manifest: tamsork would remove it "
     "and then miss it. Check which is right and make the update again with tamsork-make."},
    {Text::kManifestOldUntouched, "manifest-entry",
     "マニフェストには「{}」の古い版が書かれていますが、init.ini はこのファイルを送りも消しもしません。"
     "init.ini を手で変えたなら、tamsork-make で作り直してください。",
     "the manifest lists old versions of \"{}\", which init.ini neither ships nor removes. If "
     "init.ini was changed by hand, make the update again with tamsork-make."},
    {Text::kManifestNoNewFolder, "manifest-new-folder",
     "NAME{} の「{}」のフォルダーは、マニフェストでは受け入れるバージョン {} にないのに、NEWFOLDER{}=1 が"
     "ありません。tamsork はフォルダーを作らず、そのバージョンのプレイヤーにはアップデートを断ります。"
     "init.ini を手で変えたなら、tamsork-make で作り直してください。",
     "the folder of NAME{} \"{}\" is not in accepted version {} by the manifest, yet NEWFOLDER{}=1 "
     "is not set: tamsork makes no folder and refuses the update to players of that version. If "
     "init.ini was changed by hand, make the update again with tamsork-make."},
    {Text::kManifestDeletesKept, "manifest-keep",
     "[DELETE] NAME{} の「{}」は、マニフェストではゲームやプレイヤーが書き換える残すファイル (keep) です。"
     "tamsork はこのファイルを消しません。消すのか残すのか決めて、tamsork-make で作り直してください。",
     "[DELETE] NAME{} \"{}\" is a file the manifest keeps (keep: the game or the player rewrites it): "
     "tamsork never removes it. Decide whether it goes or stays, and make the update again with "
     "tamsork-make."},
    {Text::kManifestKeptNotShipped, "manifest-keep",
     "マニフェストは「{}」を残すファイル (keep) としていますが、[FILES] にありません。このファイルがない"
     "インストールには、tamsork は置くものがありません。tamsork-make で作り直してください。",
     "the manifest keeps \"{}\" (keep), but [FILES] does not ship it: tamsork has nothing to put "
     "where an install lacks it. Make the update again with tamsork-make."},
    {Text::kDeltaMissing, "delta-missing",
     "マニフェストにあるバージョン {} からの「{}」の差分ファイル {} がアップデート用フォルダーにありません。"
     "バージョン {} のプレイヤーには tamsork が何も変えずにアップデートを断ります。zip ファイルに入れ忘れて"
     "いないか確かめてください。",
     "the delta from version {} of \"{}\", {}, which the manifest lists, is not in the update folder: "
     "tamsork refuses the update to players of version {}, changing nothing. Check that the zip file has "
     "it."},
    {Text::kDeltaDamaged, "delta-damaged",
     "差分ファイル {} が壊れています ({})。tamsork はこの差分を当てられず、アップデートを断ります。"
     "tamsork-make で作り直してください。",
     "the delta file {} is damaged ({}): tamsork can't apply it and refuses the update. Make the update "
     "again with tamsork-make."},
    {Text::kDeltaOtherFiles, "delta-mismatch",
     "差分ファイル {} は、マニフェストが書くファイルから作られていません (古いファイル {} バイト・"
     "新しいファイル {} バイトのための差分ですが、マニフェストではバージョン {} の「{}」が {} バイト、"
     "新しいファイルが {} バイトです)。tamsork はこの差分で新しいファイルを作れず、アップデートを断ります。"
     "tamsork-make で作り直してください。",
     "the delta file {} was not made from the files the manifest lists (it turns an old file of {} bytes "
     "into a new one of {} bytes, but the manifest has version {} of \"{}\" at {} bytes and the new file at "
     "{} bytes): tamsork can't make the new file with it and refuses the update. Make the update again "
     "with tamsork-make."},

    {Text::kIniEditedAfterMake, "edited-after-make",
     "init.ini は tamsork-make が書いた後に変えられています (マニフェスト「{}」の記録と違います)。手で直した"
     "ところは確かめられていません。そのつもりの変更なら、tamsork-make で作り直してください。",
     "init.ini was changed after tamsork-make wrote it (it differs from the record in the manifest \"{}\"): "
     "nothing checked the edit. If the change is meant, make the update again with tamsork-make."},
    {Text::kManifestEditedAfterMake, "edited-after-make",
     "マニフェスト「{}」は tamsork-make が書いた後に変えられています (その中の記録と違います)。tamsork はこのマニフェスト"
     "のとおりに確かめるので、手で足したり消したりした行で利用者が断られることがあります。tamsork-make で作り直して"
     "ください。",
     "the manifest \"{}\" was changed after tamsork-make wrote it (it differs from its own record): tamsork checks "
     "installs by it as it stands, so a line added or removed by hand may refuse players. Make the update "
     "again with tamsork-make."},

    {Text::kIniMissing, "", "{} がありません。", "{} does not exist."},
    {Text::kIniUnreadable, "", "", "cannot open {}."},  // Japanese: the run's own text

    {Text::kFolderLine, "", "フォルダー: {}", "folder: {}"},
    {Text::kCaptionLine, "", "タイトル (INIT/TITLE): {}", "caption (INIT/TITLE): {}"},
    {Text::kStatusLine, "", "状態表示 (INIT/TEXT): ", "status text (INIT/TEXT): "},
    {Text::kEmptyWord, "", "(空)", "(empty)"},
    {Text::kAppIdLine, "", "アプリケーション ID (INIT/APPNAME): {}", "application id (INIT/APPNAME): {}"},
    {Text::kKeysLine, "",
     "インストール先を探すキー (この順に探し、最初に見つかったキーの値 \"Inno Setup: App Path\" を使います):",
     "keys searched for the install (in this order; the value \"Inno Setup: App Path\" of the first "
     "one found is used):"},
    {Text::kBitView, "", " ({} ビット)", " ({}-bit view)"},
    {Text::kShortenedName, "", " [短くした名前]", " [shortened name]"},
    {Text::kFileListLine, "", "ファイル一覧: {} 件", "file list: {} entries"},
    {Text::kFileEntry, "", "  {}  名前={}  PATH={}  バックアップ={}  新しいファイル={}",
     "  {}  name={}  path={}  backup={}  new file={}"},
    {Text::kAskWord, "", "確認する", "ask"},
    {Text::kNoWord, "", "しない", "no"},
    {Text::kPresentWord, "", "あり", "present"},
    {Text::kMissingWord, "", "なし", "missing"},
    {Text::kDeltasOnlyWord, "", "差分だけ", "deltas only"},
    {Text::kMakesFolder, "", "  フォルダーを作る", "  makes its folder"},
    {Text::kDeleteListLine, "", "削除するファイル ([DELETE]): {} 件", "files removed ([DELETE]): {} entries"},
    {Text::kDeleteEntry, "", "  {}  名前={}  PATH={}", "  {}  name={}  path={}"},
    {Text::kFolderRemovedWhenEmpty, "", "  フォルダー (空なら消す)", "  folder (removed when empty)"},
    {Text::kManifestLine, "", "マニフェスト: {} を作ります。受け付ける古い版: {} (新しい版のファイル {} 件、フォルダー {} 件)",
     "manifest: makes {}, accepts the old builds {} (the new build's files: {}, folders: {})"},
    {Text::kListSeparator, "", "、", ", "},
    {Text::kNoWarnings, "", "警告はありません。", "no warnings."},
    {Text::kWarnings, "", "警告: {} 件", "{} warning(s)."},

    {Text::kThisMachine, "", "このパソコン: ", "on this machine: "},
    {Text::kNoAppNameToLookFor, "", "(APPNAME がないので探しません)", "(no APPNAME to look for)"},
    {Text::kAppPathEmpty, "",
     "キーはありますが、インストール先 (Inno Setup: App Path) が空です。tamsork は何もアップデートしません。キー: ",
     "the key is there, but its install folder (Inno Setup: App Path) is empty: tamsork updates nothing. Key: "},
    {Text::kGameFound, "", "ゲームが見つかりました。インストール先: {}  キー: ",
     "the game is found, installed in {}  key: "},
    {Text::kKeyUnreadable, "", "キーはありますが読めません (", "the key is there but can't be read ("},
    {Text::kGameNotFound, "",
     "ゲームは見つかりませんでした (上のキーはどれもありません)。このパソコンにインストールしていなければ問題ありません。",
     "the game is not found (none of the keys above exists); that is fine if it is not installed here."},
    {Text::kInstallsLine, "", "このパソコンにある Inno Setup のインストール: {} 件",
     "Inno Setup installs on this machine: {}"},
    {Text::kNoDisplayName, "", "(表示名なし)", "(no display name)"},
    {Text::kInstalledAppName, "", "  APPNAME={}", "  APPNAME={}"},
    {Text::kInstalledBraces, "", "    (.iss では AppId={{{} と「{」を二つ重ねて書かれています。APPNAME には一つだけ書きます)",
     "    (the .iss writes it AppId={{{}, the \"{\" doubled; APPNAME takes one)"},
    {Text::kInstalledShortened, "", "    (Inno Setup が短くした名前です。APPNAME には .iss の AppId をそのまま書いてください)",
     "    (a name Inno Setup shortened: write the .iss's whole AppId in APPNAME)"},
    {Text::kInstallFolderLine, "", "  インストール先: {}", "  install folder: {}"},
    {Text::kPlaceLine, "", "  場所: ", "  place: "},

    {Text::kUsage, "",
     "使い方: tamsork-check [--english] <アップデート用フォルダー、またはその中のファイル>\n"
     "        tamsork-check [--english] --installed   (Windows: Inno Setup のインストールの一覧)\n"
     "        tamsork-check --query <init.ini> < 問い合わせ\n"
     "        tamsork-check --help",
     "usage: tamsork-check [--english] <update folder, or a file in it>\n"
     "       tamsork-check [--english] --installed   (Windows: the Inno Setup installs)\n"
     "       tamsork-check --query <init.ini> < queries\n"
     "       tamsork-check --help"},
    {Text::kInstalledWindowsOnly, "", "--installed は Windows でだけ使えます。", "--installed works on Windows only."},
    {Text::kFolderUnreadable, "", "フォルダーを読めません: ", "cannot read the folder "},
    {Text::kPressEnter, "", "Enter キーを押すとこのウィンドウを閉じます。", "Press Enter to close this window."},
};

// Walks the whole table at compile time and returns false at the first row whose Text value
// differs from its index. For example, a row for kFileNameWord placed one slot early would stand
// at an index one less than its value, so the walk stops there and the build fails.
constexpr bool InOrder() {
    // Row i must hold the Text whose value is i; this alone is what lets RowOf index kRows
    // directly.
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<size_t>(kRows[i].text) != i) return false;
    // Together with the walk above, this requires kPressEnter to be the last row, so every value
    // from 0 through kPressEnter has exactly one row. A Text added after kPressEnter would not be
    // covered by this check.
    return std::size(kRows) == static_cast<size_t>(Text::kPressEnter) + 1;
}
// A failure here names the rule that was broken instead of leaving an out-of-range index to be
// found at run time.
static_assert(InOrder(), "the rows stand in the order of Text, one each");

// Has no run-time bounds check: it relies on text lying between 0 and kPressEnter, which InOrder
// proves holds for every row in the table.
const Row& RowOf(Text text) { return kRows[static_cast<size_t>(text)]; }

}  // namespace

// The code that a finding is filed under. It is the same view for every Text that shares a code,
// and empty for the word and output-line rows.
std::string_view Code(Text text) { return RowOf(text).code; }

// Builds a finding's or a line's text in the given language from a row and the caller's args.
DisplayText Say(Language language, Text text, std::initializer_list<Arg> args) {
    const Row& row = RowOf(text);
    // Both texts are passed on, and the two-text overload chooses between them by language, so the
    // choice is not made in this function.
    return Say(language, row.ja, row.en, args);
}

// A bare word or fixed line with no args filled in, as Rules::Word and the Suggestion helper use
// it (for example, kSuggestFiles for a section name holding "FILE").
std::string_view Word(Language language, Text text) {
    // Every language other than Language::English gets the Japanese text, so for kIniUnreadable
    // this returns an empty view in that case.
    return language == Language::English ? RowOf(text).en : RowOf(text).ja;
}

}  // namespace tamsork
