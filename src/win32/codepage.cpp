/*
 * Implements CodePage through the system's ANSI functions, built as one static instance.
 */
#include "win32/codepage.h"

#include <windows.h>

namespace tamsork {
namespace {

class Win32CodePage final : public CodePage {
public:
    bool IsLeadByte(unsigned char b) const override { return IsDBCSLeadByte(b) != FALSE; }

    AnsiString Upper(std::string_view text) const override {
        AnsiString out(text);
        // Skips the call for empty text, so no zero length reaches CharUpperBuffA.
        if (!out.empty()) CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
        return out;
    }
};

}  // namespace

const CodePage& SystemCodePage() {
    static const Win32CodePage instance;
    return instance;
}

}  // namespace tamsork
