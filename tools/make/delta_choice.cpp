/*
 * Decides whether deltas are made for a file and whether they are then kept. Executable compares
 * the name's last four characters, lowercased, with ".exe" and ".dll".
 */
#include "delta_choice.h"

namespace tamsork {
namespace {

bool Executable(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".exe" || ext == ".dll";
}

}  // namespace

bool DeltasWorthTrying(const std::string& name, std::uint64_t size, bool everyOldHasIt) {
    return everyOldHasIt && (size >= kDeltaFileMin || Executable(name));
}

bool DeltasPay(std::uint64_t wholeCompressed, const std::vector<std::uint64_t>& deltaSizes) {
    std::uint64_t sum = 0;
    for (std::uint64_t s : deltaSizes) sum += s;
    // For example, a whole file of 10 MiB compressed, with deltas of 3 and 1 MiB: 4 is at most 5
    // and saves 6 MiB, so the deltas pay.
    return !deltaSizes.empty() && sum <= wholeCompressed / 2 && wholeCompressed - sum >= kDeltaSavingMin;
}

}  // namespace tamsork
