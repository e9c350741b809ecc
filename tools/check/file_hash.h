// A file's size and SHA-256, read once from its start to its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tamsork {

// The size and the SHA-256 (64 lowercase hex digits) of the file at path
// (links followed). False when it can't be opened or read through.
bool HashFile(const std::filesystem::path& path, std::uintmax_t& size, std::string& sha256);

// A path of the system from UTF-8 text, on every system.
std::filesystem::path SystemPath(const std::string& utf8);

}  // namespace tamsork
