// Names of a build's files as Windows and init.ini take them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamsork {

// A name below the install folder, by its parts, as Windows compares it:
// each part upper-cased by the file system's rule, "\" between them.
std::string NameKey(const std::vector<std::string>& parts, size_t count);
inline std::string NameKey(const std::vector<std::string>& parts) { return NameKey(parts, parts.size()); }

// The parts with separator between them.
std::string Joined(const std::vector<std::string>& parts, size_t count, char separator);

// Why a name (one part of a path, UTF-8) can't be used. Checked in this
// order; None when it can.
enum class NameFault {
    None,
    Windows,    // a character Windows forbids in a name, a final space or dot, or a device name (CON, ...)
    Decomposed, // a combining mark (NFD, as macOS writes names): another name for Windows than the composed one
    ShiftJis,   // a character that Shift-JIS lacks: init.ini can't hold it
    Spaces,     // a space at its front: init.ini drops it
};
// The fault of name for Windows alone (None or Windows).
NameFault WindowsNameFault(std::string_view name);
// The fault of name for init.ini (every kind); where it is ShiftJis or
// Decomposed, character is the first character at fault (UTF-8).
NameFault IniNameFault(std::string_view name, std::string& character);

}  // namespace tamsork
