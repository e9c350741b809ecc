// inih (the C library) parsing a text into an index of upper-cased names:
// section -> key -> value. Built apart from the core, whose ini.h would
// shadow the library's header.
#pragma once

#include <string>
#include <unordered_map>

using InihIndex = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

// Sections of one name are merged and the last key wins, as inih reports
// them; for the benchmark's files that makes no difference.
void ParseWithInih(const std::string& text, InihIndex& index);
