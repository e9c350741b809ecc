/*
 * Loads the update settings from init.ini. ReadUpdateConfig finds and reads the file, and
 * ApplyUpdateConfig copies the INIT values and the numbered FILES and DELETE entries into the
 * caller's fields, then returns the caption. When the file is missing, the caption is empty and
 * fields are left untouched.
 */
#include "core/config.h"

#include <charconv>

#include "core/errors.h"

namespace tamsork {

// The key is written into buffer with no terminator, so the view lasts only until buffer is
// reused. For example, prefix "PATH" with k 7 gives a view of length 5.
std::string_view ListKey(char (&buffer)[16], std::string_view prefix, int k) {
    prefix.copy(buffer, prefix.size());
    char* end = std::to_chars(buffer + prefix.size(), buffer + sizeof buffer, k).ptr;
    return std::string_view(buffer, static_cast<size_t>(end - buffer));
}

AnsiString ReadUpdateConfig(FormFields& fields, const Path& programFolder,
                            FileSystem& files, const CodePage& cp) {
    // The folder ends with its separator already: the path holds two
    // backslashes in a row, and is used exactly so everywhere.
    Path path = programFolder + "\\init.ini";
    // A missing file is not an error, and it returns before any field is written.
    if (!files.FileExists(path)) return AnsiString();
    std::string content;
    if (!files.ReadWholeFile(path, content)) throw FileOpenError(path);
    return ApplyUpdateConfig(TMemIniFile(std::move(content), cp), fields);
}

AnsiString ApplyUpdateConfig(const TMemIniFile& ini, FormFields& fields) {
    // Moved, not copied, all the way: the value may be as large as the file.
    DisplayText text;
    text.Ansi(ini.ReadString("INIT", "TEXT", ""));
    fields.InitText = std::move(text);
    fields.AppName = ini.ReadString("INIT", "APPNAME", "");
    AnsiString caption = ini.ReadString("INIT", "TITLE", "");
    fields.Manifest = ini.ReadString("INIT", "MANIFEST", "");
    fields.RefuseModified = ini.ReadInteger("INIT", "REFUSEMODIFIED", 0) != 0;

    fields.FileCount = 0;
    char key[16];
    for (int k = 1; k <= kMaxFiles; ++k) {
        fields.FileName[k - 1] = ini.ReadString("FILES", ListKey(key, "NAME", k), "");
        fields.FilePath[k - 1] = ini.ReadString("FILES", ListKey(key, "PATH", k), "");
        fields.FileBackup[k - 1] = ini.ReadInteger("FILES", ListKey(key, "BACKUP", k), 0) != 0;
        fields.FileFrom[k - 1] = ini.ReadString("FILES", ListKey(key, "FROM", k), "");
        fields.FileNewFolder[k - 1] = ini.ReadInteger("FILES", ListKey(key, "NEWFOLDER", k), 0) != 0;
        // All five keys of entry k are stored before the name is tested. So the slot after the
        // last entry holds whatever its other keys said, even though the count leaves it out.
        // Numbering stops at the first gap: with NAME1, NAME2 and NAME4 present, FileCount ends at
        // 2.
        if (fields.FileName[k - 1].empty()) break;
        fields.FileCount = k;
    }
    fields.DeleteCount = 0;
    for (int k = 1; k <= kMaxFiles; ++k) {
        fields.DeleteName[k - 1] = ini.ReadString("DELETE", ListKey(key, "NAME", k), "");
        fields.DeletePath[k - 1] = ini.ReadString("DELETE", ListKey(key, "PATH", k), "");
        fields.DeleteFolder[k - 1] = ini.ReadInteger("DELETE", ListKey(key, "FOLDER", k), 0) != 0;
        if (fields.DeleteName[k - 1].empty()) break;
        fields.DeleteCount = k;
    }
    return caption;
}

}  // namespace tamsork
