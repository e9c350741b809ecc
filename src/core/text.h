// Texts of the program.
//
// Two kinds of text meet in this program:
//  - AnsiString: bytes in code page 932 (Shift-JIS), whatever the system's
//    code page: the texts of init.ini and readme.txt. They are read and
//    compared byte for byte, and decoded (Utf8From932) where they are shown
//    or made into a path. An absent value and an empty one are the same
//    thing.
//  - UTF-8: the program's own texts, written so in the sources, and every
//    path (core/path.h).
// DisplayText joins pieces of both kinds for the window to show; the platform
// layer converts each piece by its own encoding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamsork {

using AnsiString = std::string;

// Removes every byte of value 0x20 or less from both ends; nothing else.
// Bytes of 0x21 and above are never removed (so the full-width space 81 40
// of code page 932 stays).
AnsiString Trim(std::string_view text);

class DisplayText {
public:
    struct Piece {
        bool ansi;          // true: code page 932 bytes; false: UTF-8 (our own text, a path)
        std::string bytes;
        bool operator==(const Piece&) const = default;
    };

    DisplayText() = default;

    // Appends UTF-8: a text of our own, or a path.
    DisplayText& Utf8(std::string_view utf8);
    // Appends bytes in code page 932.
    DisplayText& Ansi(std::string_view bytes);
    // The same, taking over the bytes of a string that is no longer needed,
    // so that a large value is not copied.
    DisplayText& Ansi(std::string&& bytes);
    DisplayText& Ansi(const char* bytes) { return Ansi(std::string_view(bytes)); }
    DisplayText& Append(const DisplayText& other);

    const std::vector<Piece>& Pieces() const { return pieces_; }
    bool Empty() const { return pieces_.empty(); }

    // All pieces' bytes one after the other, whatever their encoding. Meant
    // for tests and logs of ASCII texts; the window converts piece by piece.
    std::string Raw() const;

    bool operator==(const DisplayText&) const = default;

private:
    std::vector<Piece> pieces_;
};

// Our own template with one "%s", the code page 932 argument put in its
// place (C-style formatting of a single string argument).
DisplayText Format(std::string_view ownTemplate, std::string_view ansiArgument);
// The same with a UTF-8 argument (a path, say).
DisplayText FormatUtf8(std::string_view ownTemplate, std::string_view utf8Argument);

}  // namespace tamsork
