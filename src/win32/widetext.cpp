#include "win32/widetext.h"

#include <windows.h>

namespace tamsork {
namespace {

std::wstring ToWideFrom(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) { return ToWideFrom(CP_UTF8, utf8); }

std::wstring AnsiToWide(std::string_view ansi) { return ToWideFrom(CP_ACP, ansi); }

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring ToWide(const DisplayText& text) {
    std::wstring out;
    for (const DisplayText::Piece& p : text.Pieces())
        out += p.ansi ? AnsiToWide(p.bytes) : Utf8ToWide(p.bytes);
    return out;
}

}  // namespace tamsork
