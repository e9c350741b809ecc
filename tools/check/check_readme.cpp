// readme.txt left as the sample of the release package.
#include <string>

#include "check_rules.h"
#include "core/codepage.h"

namespace tamsork {

void CheckReadmeSample(Rules& rules, std::string_view bytes) {
    // Lines that only the sample has: its note to the publisher and its
    // address.
    const std::string text = Utf8From932(bytes);
    for (std::string_view mark : {kSampleReadmeNote, kSampleReadmeAddress}) {
        size_t at = text.find(mark);
        if (at == std::string::npos) continue;
        std::int32_t line = 1;
        for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
        rules.Add(Text::kReadmeSample, line, {O(std::string(mark))}, "readme.txt");
        return;
    }
}

}  // namespace tamsork
