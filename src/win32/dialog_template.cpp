#include "win32/dialog_template.h"

#include "win32/dpi.h"

namespace tamsork {

DialogTemplate::DialogTemplate() {
    DLGTEMPLATE head{};
    head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK;
    Put(&head, sizeof head);
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Word(0);  // caption set later
}

void DialogTemplate::Add(WORD id, WORD classAtom, DWORD style) {
    reinterpret_cast<DLGTEMPLATE*>(words_.data())->cdit++;
    if (words_.size() % 2) Word(0);  // items start on a DWORD
    DLGITEMTEMPLATE item{};
    item.style = style;
    item.cx = 10;
    item.cy = 10;
    item.id = id;
    Put(&item, sizeof item);
    Word(0xFFFF);
    Word(classAtom);
    Word(0);  // no title
    Word(0);  // no creation data
}

void DialogTemplate::Put(const void* data, size_t size) {
    const WORD* w = static_cast<const WORD*>(data);
    words_.insert(words_.end(), w, w + size / sizeof(WORD));
}

HFONT CreateMessageFont(int dpi) {
    LOGFONTW font{};
    if (!MessageFontForDpi(font, dpi)) return nullptr;
    return CreateFontIndirectW(&font);
}

}  // namespace tamsork
