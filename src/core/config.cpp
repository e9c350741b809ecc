#include "config.h"

#include "errors.h"

namespace tamsork {

AnsiString ReadUpdateConfig(FormFields& fields, const AnsiString& programFolder,
                            FileSystem& files, const CodePage& cp) {
    (void)fields;
    (void)cp;
    AnsiString path = programFolder + "\\init.ini";
    if (!files.FileExists(path)) return AnsiString();
    std::string content;
    if (!files.ReadWholeFile(path, content)) throw FileOpenError(path);
    return AnsiString();  // the INI reader comes next
}

}  // namespace tamsork
