#include "progfolder.h"

namespace tamsork {

AnsiString ProgramFolderOf(std::string_view modulePath, const CodePage& cp) {
    size_t cut = 0;  // length of the folder part
    for (size_t i = 0; i < modulePath.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(modulePath[i]);
        if (cp.IsLeadByte(b) && i + 1 < modulePath.size()) {
            ++i;
            continue;
        }
        if (b == '\\' || b == ':') cut = i + 1;
    }
    return AnsiString(modulePath.substr(0, cut));
}

}  // namespace tamsork
