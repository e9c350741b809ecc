// Reading init.ini: our reader against inih on the same text, each with an
// index of upper-cased names and the lookups of the configuration reading.
// Prints figures only.
#include <benchmark/benchmark.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/codepage.h"
#include "core/config.h"
#include "core/ini.h"
#include "inih_index.h"

using namespace tamsork;

namespace {

// A typical update configuration with entries NAMEk/PATHk/BACKUPk lines.
std::string MakeIni(int entries) {
    // Builds the text with CRLF line ends: a header of [INIT] lines, then three [FILES] lines per
    // entry, so 1000 entries give 3,000 lines under [FILES].
    std::string s =
        "; update 1.2 for the game\r\n"
        "[INIT]\r\n"
        "TEXT=\x83\x41\x83\x62\x83\x76\x83\x66\x81\x5B\x83\x67\x82\xB5\x82\xDC\x82\xB7\r\n"
        "APPNAME={8F2C1B4A-3D5E-4F60-9A7B-1C2D3E4F5A6B}\r\n"
        "TITLE=Game update 1.2\r\n"
        "\r\n"
        "[FILES]\r\n";
    for (int k = 1; k <= entries; ++k) {
        std::string n = std::to_string(k);
        s += "NAME" + n + "=data\\file" + n + ".dat\r\n";
        s += "PATH" + n + "=data\\stage\\\r\n";
        s += "BACKUP" + n + "=" + (k % 3 == 0 ? "1" : "0") + "\r\n";
    }
    return s;
}

// Reports every path as present and hands back the same text for any path, so the configuration
// reader runs without touching the disk; the copy into content is part of each timed read.
class MemoryFiles final : public FileSystem {
public:
    explicit MemoryFiles(std::string content) : content_(std::move(content)) {}
    bool FileExists(const AnsiString&) override { return true; }
    bool ReadWholeFile(const AnsiString&, std::string& content) override {
        content = content_;
        return true;
    }

private:
    std::string content_;
};

// Goes through unsigned char so bytes above 127, such as the multi-byte TEXT value, never reach
// toupper as negative values.
std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The lookups of the configuration reading over inih's index.
struct InihReader {
    const InihIndex& index;
    // Both names are upper-cased because the index keys are stored upper-cased, which makes the
    // lookup case-insensitive; a missing section or key gives an empty string.
    std::string ReadString(std::string_view section, std::string_view key) const {
        auto s = index.find(AsciiUpper(section));
        if (s == index.end()) return std::string();
        auto k = s->second.find(AsciiUpper(key));
        return k == s->second.end() ? std::string() : k->second;
    }
    // Falls back to 0 wherever ParseIniInteger returns false, matching the default of 0 on our
    // side.
    std::int32_t ReadInteger(std::string_view section, std::string_view key) const {
        std::int32_t value = 0;
        return ParseIniInteger(ReadString(section, key), value) ? value : 0;
    }
};

// The same over ours.
struct OurReader {
    // Holds a reference, so the TMemIniFile must outlive the reader.
    const TMemIniFile& ini;
    AnsiString ReadString(std::string_view section, std::string_view key) const {
        return ini.ReadString(section, key, "");
    }
    std::int32_t ReadInteger(std::string_view section, std::string_view key) const {
        return ini.ReadInteger(section, key, 0);
    }
};

// Writes prefix and then the decimal k into buffer and returns a view of it, valid only until the
// buffer is written again; "BACKUP" with 1000 gives "BACKUP1000", 10 of the 16 bytes.
std::string_view Numbered(char (&buffer)[16], std::string_view prefix, int k) {
    prefix.copy(buffer, prefix.size());
    char* end = std::to_chars(buffer + prefix.size(), buffer + sizeof buffer, k).ptr;
    return std::string_view(buffer, static_cast<size_t>(end - buffer));
}

// The configuration reading's 3,003 lookups.
template <class Reader>
std::string Fill(FormFields& f, const Reader& r) {
    f.InitText = DisplayText().Ansi(r.ReadString("INIT", "TEXT"));
    f.AppName = r.ReadString("INIT", "APPNAME");
    std::string caption = r.ReadString("INIT", "TITLE");
    f.FileCount = 0;
    char key[16];
    // Each pass reads all three keys before testing the name, so FileCount ends at the last k
    // whose name was not empty; with 1000 entries and kMaxFiles at least 1000 it is 1000.
    for (int k = 1; k <= kMaxFiles; ++k) {
        // One key buffer serves all three calls, which is fine because each view is used up by
        // ReadString before the next Numbered call overwrites it.
        f.FileName[k - 1] = r.ReadString("FILES", Numbered(key, "NAME", k));
        f.FilePath[k - 1] = r.ReadString("FILES", Numbered(key, "PATH", k));
        f.FileBackup[k - 1] = r.ReadInteger("FILES", Numbered(key, "BACKUP", k)) != 0;
        if (f.FileName[k - 1].empty()) break;
        f.FileCount = k;
    }
    return caption;
}

// Bytes processed are the iterations times the text size, so the reported rate is in bytes of ini
// text, for every file size.
void SetCounters(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["file_KiB"] = static_cast<double>(text.size()) / 1024;
}

// Reading the file and the 3,003 lookups, as the program does at start-up.
void BM_Ours_ReadUpdateConfig(benchmark::State& state) {
    // The whole path is timed here: the read through MemoryFiles, the parse and the lookups, with
    // the entry count checked on every iteration.
    std::string text = MakeIni(static_cast<int>(state.range(0)));
    MemoryFiles files(text);
    auto fields = std::make_unique<FormFields>();
    for (auto _ : state) {
        AnsiString caption = ReadUpdateConfig(*fields, "C:\\Game\\", files, CodePage932());
        benchmark::DoNotOptimize(caption);
        if (fields->FileCount != 1000) state.SkipWithError("wrong file count");
    }
    SetCounters(state, text);
}

void BM_Inih_ReadUpdateConfig(benchmark::State& state) {
    std::string text = MakeIni(static_cast<int>(state.range(0)));
    MemoryFiles files(text);
    auto fields = std::make_unique<FormFields>();
    for (auto _ : state) {
        std::string content;
        // MemoryFiles ignores the path; the read is here so that the inih run pays for the same
        // copy of the text as ReadUpdateConfig does.
        files.ReadWholeFile("C:\\Game\\\\init.ini", content);
        // A fresh index on each iteration, so the parse is timed and no entries carry over.
        InihIndex index;
        ParseWithInih(content, index);
        std::string caption = Fill(*fields, InihReader{index});
        benchmark::DoNotOptimize(caption);
        if (fields->FileCount != 1000) state.SkipWithError("wrong file count");
    }
    SetCounters(state, text);
}

// Parsing alone: building the index.
void BM_Ours_Parse(benchmark::State& state) {
    std::string text = MakeIni(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The one lookup keeps the parsed object in use so that its construction cannot be
        // optimised away.
        TMemIniFile ini(text, CodePage932());
        benchmark::DoNotOptimize(ini.ReadString("INIT", "TITLE", ""));
    }
    SetCounters(state, text);
}

void BM_Inih_Parse(benchmark::State& state) {
    std::string text = MakeIni(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        InihIndex index;
        ParseWithInih(text, index);
        benchmark::DoNotOptimize(index.size());
    }
    SetCounters(state, text);
}

// The 3,003 lookups alone, on an index built once.
void BM_Ours_Lookups(benchmark::State& state) {
    // The index is built once, outside the timed loop, so only the lookups are measured.
    TMemIniFile ini(MakeIni(static_cast<int>(state.range(0))), CodePage932());
    auto fields = std::make_unique<FormFields>();
    for (auto _ : state) benchmark::DoNotOptimize(Fill(*fields, OurReader{ini}));
    // Items are counted as 3,003 lookups per iteration, the count the configuration reading makes
    // on 1000 entries.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 3003));
}

void BM_Inih_Lookups(benchmark::State& state) {
    InihIndex index;
    ParseWithInih(MakeIni(static_cast<int>(state.range(0))), index);
    auto fields = std::make_unique<FormFields>();
    for (auto _ : state) benchmark::DoNotOptimize(Fill(*fields, InihReader{index}));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 3003));
}

}  // namespace

// 1000 entries, and files 10 and 100 times larger (only the first 1000 are read).
BENCHMARK(BM_Ours_ReadUpdateConfig)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Inih_ReadUpdateConfig)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_Parse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Inih_Parse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// The lookups depend only on the first 1000 entries, so only that size is run.
BENCHMARK(BM_Ours_Lookups)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Inih_Lookups)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Supplies main, which parses the benchmark flags and runs each registered benchmark.
BENCHMARK_MAIN();
