// tamsork-check on a POSIX system: code page 932 from the core, files
// through std::filesystem, text converted to UTF-8 with iconv.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "console.h"
#include "core/name_case.h"
#include "file_hash.h"

namespace tamsork {

void RestrictLibrarySearchOfTheProcess() {}
namespace {

namespace fs = std::filesystem;

// Code page 932 bytes as UTF-8. A byte that is no character of the code
// page becomes U+FFFD, and the conversion goes on after it.
std::string Cp932ToUtf8(std::string_view bytes) {
    std::string out;
    if (bytes.empty()) return out;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    out.reserve(bytes.size() * 3 / 2 + 16);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

// The update folder as Windows would see it: names in it compare as on
// Windows' own file systems.
class PosixFileSystem final : public ConsoleFiles {
public:
    explicit PosixFileSystem(std::string folder) : folder_(std::move(folder)) {}

    bool FileExists(const AnsiString& path) override {
        fs::path p;
        std::error_code ec;
        return Resolve(path, p) && fs::is_regular_file(p, ec);
    }

    bool ReadWholeFile(const AnsiString& path, std::string& content) override {
        fs::path p;
        std::error_code ec;
        if (!Resolve(path, p) || fs::is_directory(p, ec)) return false;
        return ReadFile(p, content);
    }

    bool HashFile(const AnsiString& path, std::uintmax_t& size, std::string& sha256) override {
        fs::path p;
        std::error_code ec;
        return Resolve(path, p) && fs::is_regular_file(p, ec) && tamsork::HashFile(p, size, sha256);
    }

    static bool ReadFile(const fs::path& p, std::string& content) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return false;
        in.seekg(0, std::ios::end);
        std::streamoff size = in.tellg();
        if (size < 0) return false;
        in.seekg(0);
        std::string bytes(static_cast<size_t>(size), '\0');
        if (!in.read(bytes.data(), size)) return false;
        content = std::move(bytes);
        return true;
    }

private:
    // The part of path after the folder is Windows text: UTF-8 (decoded
    // from init.ini's code page 932) with backslashes. Each of its components is taken as it is when it
    // exists, otherwise as the one entry of its folder that matches it
    // without regard to case.
    bool Resolve(const AnsiString& path, fs::path& out) const {
        if (path.compare(0, folder_.size(), folder_) != 0) {
            out = fs::path(path);
            return true;
        }
        std::string rest = path.substr(folder_.size());  // already UTF-8, like every path
        if (rest.find_first_of("*?") != std::string::npos) return false;  // wildcards name no file
        fs::path p = fs::path(folder_);
        size_t start = 0;
        while (start <= rest.size()) {
            size_t stop = rest.find_first_of("\\/", start);
            if (stop == std::string::npos) stop = rest.size();
            std::string part = rest.substr(start, stop - start);
            start = stop + 1;
            if (part.empty() || part == ".") continue;
            fs::path next = p / part;
            std::error_code ec;
            if (part != ".." && !fs::exists(next, ec)) {
                for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
                    if (SameName(it->path().filename().string(), part)) {
                        next = it->path();
                        break;
                    }
                }
            }
            p = next;
        }
        out = p;
        return true;
    }

    std::string folder_;
};

}  // namespace

const CodePage& ConsoleCodePage() { return CodePage932(); }

std::unique_ptr<ConsoleFiles> ConsoleFileSystem(const std::string& folder) {
    return std::make_unique<PosixFileSystem>(folder);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

char FolderSeparator() { return '/'; }

std::string OwnFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : self.parent_path().string() + "/";
}

bool ReadCommandLineFile(const std::string& path, std::string& content) {
    std::error_code ec;
    if (fs::is_directory(fs::path(path), ec)) return false;
    return PosixFileSystem::ReadFile(fs::path(path), content);
}

void WriteLine(const DisplayText& text, bool error) {
    std::string out;
    for (const DisplayText::Piece& p : text.Pieces()) out += p.ansi ? Cp932ToUtf8(p.bytes) : p.bytes;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), error ? stderr : stdout);
}

void UseBinaryStandardStreams() {}

std::unique_ptr<Registry> ConsoleRegistry() { return nullptr; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool FindInstalledGames(std::vector<InstalledGame>&) { return false; }

void PauseIfOwnConsole(Language) {}

}  // namespace tamsork
