/*
 * Turns the raw bytes of readme.txt into the text the edit control shows, with every line break as
 * CR LF.
 */
#include "core/readme.h"

#include "core/errors.h"

namespace tamsork {

AnsiString ReadmeText(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    AnsiString text;
    // The extra sixteenth leaves room for line breaks that grow from one byte to two.
    text.reserve(bytes.size() + bytes.size() / 16);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break and CR CR as two, so "a\r\rb" gives two CR LFs between a
            // and b.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text += "\r\n";
        } else {
            text += c;
        }
    }
    return text;
}

AnsiString LoadReadme(const Path& programFolder, FileSystem& files) {
    Path path = programFolder + "readme.txt";
    std::string bytes;
    if (!files.ReadWholeFile(path, bytes)) throw FileOpenError(path);
    return ReadmeText(bytes);
}

}  // namespace tamsork
