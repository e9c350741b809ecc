/*
 * Feeds a file into a SHA-256 in 1 MiB blocks while counting its bytes. The results are stored
 * only after reading has stopped at the end of the file, so a failed open or read leaves size and
 * sha256 untouched. SystemPath builds the path from char8_t, so the bytes are taken as UTF-8,
 * never in the narrow code page.
 */
#include "file_hash.h"

#include <fstream>
#include <memory>
#include <vector>

#include "core/sha256.h"

namespace tamsork {

bool HashFile(const std::filesystem::path& path, std::uintmax_t& size, std::string& sha256) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::unique_ptr<Sha256> hash = NewSha256();
    if (!hash) return false;
    std::vector<char> buffer(1 << 20);
    std::uintmax_t total = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize n = in.gcount();
        if (n > 0) hash->Add(buffer.data(), static_cast<size_t>(n));
        total += static_cast<std::uintmax_t>(n);
    }
    // The loop ends on either the end of the file or a read error; only the end of the file counts
    // as read through.
    if (!in.eof()) return false;
    size = total;
    sha256 = hash->Hex();
    return true;
}

std::filesystem::path SystemPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace tamsork
