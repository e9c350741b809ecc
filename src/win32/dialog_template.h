// Dialogs of our own, built in memory as message boxes are: a template of
// the frame and empty controls, which WM_INITDIALOG fills, measures and
// places in pixels, and the message font they show their text in.
#pragma once

#include <windows.h>

#include <vector>

namespace tamsork {

class DialogTemplate {
public:
    // The classes of the controls, by their atoms.
    static constexpr WORD kButton = 0x0080;
    static constexpr WORD kStatic = 0x0082;

    // A popup frame with a caption and a close box; the caption is set
    // later, the font is the dialog's default until WM_SETFONT.
    DialogTemplate();
    // One more control: id, class and style; its place is set later.
    void Add(WORD id, WORD classAtom, DWORD style);
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Put(const void* data, size_t size);
    void Word(WORD w) { words_.push_back(w); }

    std::vector<WORD> words_;
};

// The message font of the system at dpi, as message boxes use it; null when
// the system has none.
HFONT CreateMessageFont(int dpi);

}  // namespace tamsork
