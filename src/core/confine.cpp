/*
 * Checks that an init.ini sub-path stays inside its folder and, when it does, rewrites it in
 * normal form. EscapeText turns each refusal into the Japanese message shown to the player, naming
 * the folder.
 */
#include "core/confine.h"

#include <vector>

namespace tamsork {

Escape Confine(std::string_view relative, Path& normal) {
    normal.clear();
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (relative.size() >= 2 && isSeparator(relative[0]) && isSeparator(relative[1])) return Escape::kUnc;
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The bound is inclusive so that the empty part after a trailing separator is still visited.
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !isSeparator(relative[end])) ++end;
        std::string_view part = relative.substr(start, end - start);
        start = end + 1;
        // The ":" check comes before the empty and "." skips, so it applies to every part. For
        // example, "a/./b/../c/" keeps a and c and gives "a\c\", while "a/../.." empties the stack
        // and then climbs out.
        if (part.find(':') != std::string_view::npos) return Escape::kDrive;
        if (part.empty() || part == ".") continue;
        // Any other run of dots and spaces, such as "..." or " ", is refused outright.
        if (part.find_first_not_of(". ") == std::string_view::npos) {
            if (part != "..") return Escape::kClimbsOut;
            if (parts.empty()) return Escape::kClimbsOut;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) normal += '\\';
        normal += parts[i];
    }
    if (!normal.empty() && !relative.empty() && isSeparator(relative.back())) normal += '\\';
    return Escape::kNone;
}

DisplayText EscapeText(Escape escape, const Path& folder) {
    DisplayText t;
    switch (escape) {
    case Escape::kNone:
        break;
    case Escape::kClimbsOut:
        t.Utf8("「..」でフォルダー（").Utf8(folder).Utf8("）の外を指しています。");
        break;
    case Escape::kDrive:
        t.Utf8("ドライブ名か「:」を含んでいて、フォルダー（").Utf8(folder).Utf8("）の外を指すおそれがあります。");
        break;
    case Escape::kUnc:
        t.Utf8("ネットワークのパス（\\\\ で始まるパス）で、フォルダー（").Utf8(folder).Utf8("）の外を指しています。");
        break;
    case Escape::kLink:
        t.Utf8("途中のフォルダーがリンク（ジャンクション、シンボリックリンク、マウントポイント）で、フォルダー（")
            .Utf8(folder)
            .Utf8("）の外を指すおそれがあります。");
        break;
    }
    // The closing refusal sentence follows every message, so only kNone gives empty text.
    if (escape != Escape::kNone)
        t.Utf8("安全のため、このアップデートは行いません。アップデートの作成者に init.ini の PATH と NAME を確かめるよう伝えてください。");
    return t;
}

}  // namespace tamsork
