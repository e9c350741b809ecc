// The registry reading rule and the installation lookup against a registry
// that answers anything: arbitrary types, sizes and bytes, a second read
// that fails or finds the data grown or shrunk. Whatever it answers, the
// rule gives the UTF-16 string up to the first NUL character as UTF-8, or raises one of its two
// messages, and never reads or writes outside its buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/lookup.h"
#include "core/registry.h"
#include "core/unicode.h"
#include "require.h"

using namespace tamsork;

namespace {

// What one value answers, decided by the input beforehand.
struct Script {
    bool sizeKnown;       // the size query succeeds
    std::uint32_t size;   // the size it reports
    bool readSucceeds;    // the second read succeeds (when the data fits)
    std::uint32_t type;
    std::string stored;   // the data at the second read: may have grown or shrunk meanwhile

    static Script From(FuzzedDataProvider& in) {
        Script s;
        s.sizeKnown = in.ConsumeBool();
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0: s.size = 0; break;
            case 1: s.size = in.ConsumeIntegralInRange<std::uint32_t>(1, 64); break;
            case 2: s.size = in.ConsumeIntegralInRange<std::uint32_t>(1, 4096); break;
            default: s.size = in.ConsumeIntegralInRange<std::uint32_t>(1, 1u << 20); break;
        }
        s.readSucceeds = in.ConsumeBool();
        s.type = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 8) : in.ConsumeIntegral<std::uint32_t>();
        s.stored = in.ConsumeRandomLengthString(s.size + 16);
        return s;
    }

    // What the rule must give: the value, or the message it must raise.
    bool Expected(const AnsiString& name, AnsiString& value, DisplayText& error) const {
        if (!sizeKnown || size == 0) {
            value.clear();
            return true;
        }
        if (!readSucceeds || stored.size() > size) {
            error = FormatUtf8("'%s' の取得に失敗しました", name);
            return false;
        }
        if (type != kRegSz && type != kRegExpandSz) {
            error = FormatUtf8("'%s' のデータ型が不正です", name);
            return false;
        }
        std::u16string units;
        for (size_t i = 0; i + 1 < stored.size(); i += 2) {
            char16_t c = static_cast<char16_t>(static_cast<unsigned char>(stored[i]) |
                                               static_cast<unsigned char>(stored[i + 1]) << 8);
            if (c == 0) break;
            units += c;
        }
        value = Utf8FromUtf16(units);
        return true;
    }
};

class ScriptedKey final : public RegistryKey {
public:
    explicit ScriptedKey(const Script& s) : s_(s) {}

    bool QuerySize(const AnsiString&, std::uint32_t& size) override {
        ++sizeQueries;
        size = s_.sizeKnown ? s_.size : 0xDEADBEEF;
        return s_.sizeKnown;
    }
    bool QueryData(const AnsiString&, std::uint32_t& type, std::string& data) override {
        ++dataQueries;
        Require(s_.sizeKnown && s_.size > 0, "the data is read only after a size was obtained");
        Require(data.size() == s_.size, "the buffer has exactly the size obtained");
        type = s_.type;
        if (!s_.readSucceeds || s_.stored.size() > data.size()) {
            data.assign(data.size(), '\xCD');  // a failed call leaves the buffer in any state
            return false;
        }
        data.replace(0, s_.stored.size(), s_.stored);
        data.resize(s_.stored.size());
        return true;
    }

    int sizeQueries = 0, dataQueries = 0;

private:
    const Script& s_;
};

// Keys open where the input says so; every attempt is recorded.
class ScriptedRegistry final : public Registry {
public:
    ScriptedRegistry(std::uint32_t opens, const Script& script) : opens_(opens), script_(script) {}

    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, RegistryView view, const AnsiString& path) override {
        attempts.push_back({root, view, path});
        if (!(opens_ >> (attempts.size() - 1) & 1)) return nullptr;
        return std::make_unique<ScriptedKey>(script_);
    }

    struct Attempt {
        RegistryRoot root;
        RegistryView view;
        AnsiString path;
    };
    std::vector<Attempt> attempts;

private:
    std::uint32_t opens_;
    const Script& script_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const AnsiString valueName = in.ConsumeRandomLengthString(64);
    const Script script = Script::From(in);
    const std::uint32_t opens = in.ConsumeIntegral<std::uint32_t>() & 0x3F;
    const AnsiString appName = in.ConsumeRemainingBytesAsString();

    // The rule on its own, with any value name.
    {
        ScriptedKey key(script);
        AnsiString expected;
        DisplayText error;
        bool ok = script.Expected(valueName, expected, error);
        try {
            AnsiString got = ReadRegistryString(key, valueName);
            Require(ok && got == expected, "the value up to its first NUL character");
            Require(got.find('\0') == std::string::npos, "no NUL in the value");
        } catch (const ERegistryException& e) {
            Require(!ok && e.Message() == error, "the rule's own message");
        }
        Require(key.sizeQueries == 1 && key.dataQueries == (script.sizeKnown && script.size > 0 ? 1 : 0),
                "one size query, one read at most");
    }

    // The lookup: places in order, the full name before the shortened one,
    // the first key that opens decides.
    auto fields = std::make_unique<FormFields>();
    fields->AppName = appName;
    fields->AppPath = "stale";
    fields->InitText = DisplayText().Ansi("configured");
    ScriptedRegistry registry(opens, script);
    const std::vector<std::string> paths = UninstallKeyPaths(Utf8From932(Trim(appName)));
    Require(paths.size() == 1 || paths.size() == 2, "one or two key names");
    for (const std::string& p : paths)
        Require(p.rfind("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", 0) == 0 && p.size() >= 56 &&
                    p.compare(p.size() - 4, 4, "_is1") == 0,
                "an uninstall key name");
    bool found = false, raised = false;
    try {
        found = LookupInstallation(*fields, registry, CodePage932());
    } catch (const ERegistryException&) {
        raised = true;
    }
    const RegistryView views[] = {RegistryView::View32, RegistryView::View64, RegistryView::Shared};
    for (size_t i = 0; i < registry.attempts.size(); ++i) {
        const auto& a = registry.attempts[i];
        Require(a.view == views[i / paths.size()] &&
                    a.root == (i / paths.size() == 2 ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine) &&
                    a.path == paths[i % paths.size()],
                "the search order");
        Require((opens >> i & 1) == (i + 1 == registry.attempts.size() && (found || raised)), "the first key that opens decides");
    }
    AnsiString expected;
    DisplayText error;
    bool ok = script.Expected("Inno Setup: App Path", expected, error);
    if (found) {
        Require(ok && fields->AppPath == expected, "the install folder");
        Require(fields->InitText == DisplayText().Ansi("configured"), "the status text stays");
    } else if (raised) {
        Require(!ok && fields->AppPath.empty(), "no folder after an exception");
    } else {
        Require(registry.attempts.size() == 3 * paths.size() && fields->AppPath.empty() &&
                    fields->InitText == DisplayText().Utf8("ゲームがインストールされていません"),
                "the not-installed notice");
    }
    return 0;
}
