/*
 * Builds and finds the maker's record line in manifest.txt. MadeRecordLine joins the fixed head,
 * both hashes and an LF. FindMadeRecord walks the text line by line and takes the first line that
 * starts with the head. It cuts that line out into rest, then checks its exact shape and the
 * digits of both hashes.
 */
#include "made_record.h"

namespace tamsork {
namespace {

constexpr std::string_view kHead = "# made ";

bool IsSha256(std::string_view hex) {
    if (hex.size() != 64) return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string MadeRecordLine(std::string_view iniSha256, std::string_view manifestSha256) {
    return std::string(kHead) + "init.ini " + std::string(iniSha256) + " manifest " + std::string(manifestSha256) +
           "\n";
}

MadeRecord FindMadeRecord(std::string_view manifest) {
    MadeRecord record;
    for (size_t at = 0; at < manifest.size();) {
        size_t lf = manifest.find('\n', at);
        size_t end = lf == std::string_view::npos ? manifest.size() : lf + 1;
        std::string_view line = manifest.substr(at, end - at);
        if (line.substr(0, kHead.size()) == kHead) {
            record.found = true;
            // The line is removed together with its LF. A last line without LF is cut up to the
            // end of the text.
            record.rest = std::string(manifest.substr(0, at)) + std::string(manifest.substr(end));
            std::string_view body = line.substr(kHead.size());
            while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
            // "init.ini <64> manifest <64>"
            constexpr std::string_view kIni = "init.ini ", kManifest = " manifest ";
            // After the trailing CR and LF are trimmed, the body must be exactly 9 + 64 + 10 + 64
            // = 147 characters. A head line of another shape counts as found but not well formed,
            // and its hashes stay empty.
            if (body.size() == kIni.size() + 64 + kManifest.size() + 64 && body.substr(0, kIni.size()) == kIni &&
                body.substr(kIni.size() + 64, kManifest.size()) == kManifest) {
                record.iniSha256 = std::string(body.substr(kIni.size(), 64));
                record.manifestSha256 = std::string(body.substr(kIni.size() + 64 + kManifest.size()));
                // Uppercase hex digits fail IsSha256, so the check is not case-insensitive.
                record.wellFormed = IsSha256(record.iniSha256) && IsSha256(record.manifestSha256);
            }
            return record;
        }
        at = end;
    }
    return record;
}

}  // namespace tamsork
