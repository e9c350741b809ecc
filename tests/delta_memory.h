// A binary delta's old file, input and output held in memory, for the tests
// that apply deltas (core/delta.h), and random bytes to make files of.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "core/delta.h"

namespace tamsork::test {

// The same bytes for the same size and seed.
inline std::string Random(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string b(size, '\0');
    for (char& c : b) c = static_cast<char>(gen());
    return b;
}

// The old file: data; every read fails while fail is set; bytesRead counts
// the bytes read.
struct MemoryOld : DeltaOld {
    std::string data;
    bool fail = false;
    std::uint64_t bytesRead = 0;
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        if (fail || offset > data.size() || size > data.size() - offset) return false;
        std::memcpy(buffer, data.data() + offset, size);
        bytesRead += size;
        return true;
    }
};

// The delta: data, read from the start.
struct MemoryInput : DeltaInput {
    std::string data;
    std::size_t at = 0;
    bool Read(void* buffer, std::size_t size, std::size_t& got) override {
        got = std::min(size, data.size() - at);
        std::memcpy(buffer, data.data() + at, got);
        at += got;
        return true;
    }
};

// The new file: what was written, in data; largest, the longest single
// write; a write that would take data past failAfter bytes fails.
struct MemoryOutput : DeltaOutput {
    std::string data;
    std::size_t largest = 0;
    std::size_t failAfter = SIZE_MAX;
    bool Write(const void* d, std::size_t size) override {
        if (data.size() + size > failAfter) return false;
        largest = std::max(largest, size);
        data.append(static_cast<const char*>(d), size);
        return true;
    }
};

}  // namespace tamsork::test
