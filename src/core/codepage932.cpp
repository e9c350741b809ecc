#include "codepage.h"

namespace tamsork {
namespace {

class Portable932 final : public CodePage {
public:
    bool IsLeadByte(unsigned char b) const override {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    }

    AnsiString Upper(std::string_view text) const override {
        AnsiString out(text);
        for (size_t i = 0; i < out.size(); ++i) {
            unsigned char b = static_cast<unsigned char>(out[i]);
            if (IsLeadByte(b) && i + 1 < out.size()) {
                ++i;  // TODO: double-byte letters
                continue;
            }
            if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 'a' + 'A');
        }
        return out;
    }
};

}  // namespace

const CodePage& CodePage932() {
    static const Portable932 instance;
    return instance;
}

}  // namespace tamsork
