/*
 * Answers lookup lines against a TMemIniFile, one output line per input line, stopping at the
 * first malformed line with its 1-based number in error. Each line is split at up to three tabs.
 * Text answers are the bytes in lowercase hex, and integer answers are decimal.
 */
#include "query.h"

#include <charconv>
#include <string>
#include <vector>

namespace tamsork {

bool AnswerQueries(const TMemIniFile& ini, std::string_view input, std::string& output, std::string& error) {
    static constexpr char kHex[] = "0123456789abcdef";
    // A final line without LF is still answered. A trailing LF adds no extra lookup, because input
    // is then empty. An empty line in the middle has one field and is an error.
    for (long number = 1; !input.empty(); ++number) {
        size_t lf = input.find('\n');
        std::string_view line = input.substr(0, lf);
        input.remove_prefix(lf == std::string_view::npos ? input.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> fields;
        std::string_view rest = line;
        while (fields.size() < 3) {
            size_t tab = rest.find('\t');
            if (tab == std::string_view::npos) break;
            fields.push_back(rest.substr(0, tab));
            rest.remove_prefix(tab + 1);
        }
        fields.push_back(rest);  // the default keeps any tab it holds
        // "S\tsec\tkey" gives three fields and is completed with an empty default. A line with
        // fewer than two tabs stays short and is rejected below.
        if (fields.size() == 3) fields.push_back({});
        bool text = fields[0] == "S", integer = fields[0] == "I";
        if (fields.size() != 4 || !(text || integer)) {
            error = "line " + std::to_string(number) + ": expected S or I, section, key and default, separated by tabs";
            return false;
        }
        if (text) {
            std::string hex;
            for (unsigned char b : ini.ReadString(fields[1], fields[2], fields[3])) {
                hex += kHex[b >> 4];
                hex += kHex[b & 15];
            }
            output += hex;
            output += '\n';
            continue;
        }
        std::int32_t def = 0;
        std::string_view d = fields[3];
        if (!d.empty()) {
            // from_chars accepts a leading '-' but not '+' or spaces. "12x" fails because ptr
            // stops before the x, and a value outside the int32 range gives result_out_of_range.
            auto [ptr, ec] = std::from_chars(d.data(), d.data() + d.size(), def);
            if (ec != std::errc() || ptr != d.data() + d.size()) {
                error = "line " + std::to_string(number) + ": the default of an integer lookup must be a decimal 32-bit integer";
                return false;
            }
        }
        output += std::to_string(ini.ReadInteger(fields[1], fields[2], def));
        output += '\n';
    }
    return true;
}

}  // namespace tamsork
