// Peak memory of reading a large init.ini through ReadUpdateConfig (prints
// figures, asserts nothing; scripts/figures.sh runs it on files it makes
// with the --make modes).
//
//   ini_memory --make-line  FILE MiB   one line: [INIT], then TEXT= and one value of the rest
//   ini_memory --make-lines FILE MiB   [FILES], then lines "nameN=value..." of 100 bytes
//   ini_memory --make-short FILE MiB   [FILES], then lines "nN=v" of 16 bytes
//   ini_memory --make-sections FILE MiB  sections "[sN]" of one key "k=v" each
//   ini_memory --make-bytes FILE MiB   [FILES], then lines of one byte ("x")
//   ini_memory FILE                    reads FILE as init.ini, prints the peak resident size
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "core/codepage.h"
#include "core/config.h"
#include "core/fields.h"
#include "core/files.h"

using namespace tamsork;

namespace {

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
}

// The one file, whatever path the configuration asks for.
class OneFile final : public FileSystem {
public:
    explicit OneFile(std::string path) : path_(std::move(path)) {}
    bool FileExists(const AnsiString&) override { return true; }
    bool ReadWholeFile(const AnsiString&, std::string& content) override {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return false;
        in.seekg(0, std::ios::end);
        auto size = static_cast<size_t>(in.tellg());
        in.seekg(0);
        std::string bytes(size, '\0');
        if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return false;
        content = std::move(bytes);
        return true;
    }

private:
    std::string path_;
};

int Make(const char* mode, const char* path, long mib) {
    const size_t total = static_cast<size_t>(mib) << 20;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 2;
    size_t written = 0;
    auto put = [&](const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), f);
        written += s.size();
    };
    if (std::strcmp(mode, "--make-line") == 0) {
        put("[INIT]\r\nTEXT=");
        std::string chunk(1 << 20, 'x');
        while (written < total) put(chunk.substr(0, std::min(chunk.size(), total - written)));
    } else if (std::strcmp(mode, "--make-sections") == 0) {
        for (long n = 1; written < total; ++n) put("[s" + std::to_string(n) + "]\r\nk=v\r\n");
    } else if (std::strcmp(mode, "--make-bytes") == 0) {
        put("[FILES]\r\n");
        std::string chunk;
        for (int i = 0; i < 1 << 18; ++i) chunk += "x\r\n";
        while (written < total) put(chunk.substr(0, std::min(chunk.size(), total - written)));
    } else {
        const bool shortLines = std::strcmp(mode, "--make-short") == 0;
        const size_t width = shortLines ? 16 : 100;
        put("[FILES]\r\n");
        for (long n = 1; written + width <= total; ++n) {
            std::string line = (shortLines ? "n" : "name") + std::to_string(n) + "=";
            line.resize(width - 2, 'v');
            put(line + "\r\n");
        }
    }
    std::fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strncmp(argv[1], "--make-", 7) == 0) return Make(argv[1], argv[2], std::atol(argv[3]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: ini_memory FILE | ini_memory --make-line|--make-lines|--make-short|--make-sections|--make-bytes FILE MiB\n");
        return 2;
    }
    const long before = PeakKiB();
    OneFile file(argv[1]);
    auto fields = std::make_unique<FormFields>();
    AnsiString caption = ReadUpdateConfig(*fields, "C:\\Update\\", file, CodePage932());
    const long peak = PeakKiB();

    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    const double size = static_cast<double>(in.tellg());
    std::printf("%-28s %8.1f MiB  peak RSS %8.1f MiB (%.2fx the file; %.1f MiB before reading)  entries %d\n",
                argv[1], size / 1048576, peak / 1024.0, peak * 1024.0 / size, before / 1024.0, fields->FileCount);
    return 0;
}
