// Uninstall keys made by a test in the real (Wine) registry, with the writing
// functions that the program itself never calls, and a dump of the
// registry's uninstall keys for comparing before and after.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/registry.h"

namespace tamsork::test {

inline const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline const std::string kValue = "Inno Setup: App Path";

struct Place {
    const char* name;
    HKEY root;
    REGSAM viewFlag;
    RegistryRoot registryRoot;
    RegistryView view;
};
inline const Place kHklm32{"HKLM 32-bit", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, RegistryRoot::LocalMachine, RegistryView::View32};
inline const Place kHklm64{"HKLM 64-bit", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, RegistryRoot::LocalMachine, RegistryView::View64};
inline const Place kHkcu{"HKCU", HKEY_CURRENT_USER, 0, RegistryRoot::CurrentUser, RegistryView::Shared};
inline const Place kPlaces[] = {kHklm32, kHklm64, kHkcu};

// A test id of our own, different in every run of the program.
inline std::string TestId(const std::string& what) {
    return "tamsork-test-" + std::to_string(GetCurrentProcessId()) + "-" + what;
}

// An uninstall key made for one test, deleted (with the keys made on the way
// to it) when the test ends.
class TestKey {
public:
    TestKey(const Place& place, const std::string& id) : place_(place) {
        std::string path = kUninstall;
        // One key per level, so that each made here is deleted again.
        std::string rest = id + "_is1";
        for (size_t at = 0;;) {
            size_t slash = rest.find('\\', at);
            path += "\\" + rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            HKEY key = nullptr;
            DWORD disposition = 0;
            LONG rc = RegCreateKeyExA(place.root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | place.viewFlag,
                                      nullptr, &key, &disposition);
            if (rc != ERROR_SUCCESS) throw std::runtime_error("RegCreateKeyExA " + path);
            if (disposition == REG_CREATED_NEW_KEY) made_.push_back(path);
            if (slash == std::string::npos) {
                key_ = key;
                break;
            }
            RegCloseKey(key);
            at = slash + 1;
        }
    }
    ~TestKey() {
        RegCloseKey(key_);
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            RegDeleteKeyExA(place_.root, it->c_str(), place_.viewFlag, 0);
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    void Set(const std::string& name, DWORD type, const std::string& bytes) {
        LONG rc = RegSetValueExA(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()));
        if (rc != ERROR_SUCCESS) throw std::runtime_error("RegSetValueExA " + name);
    }
    // The data stored exactly as given (a string as UTF-16 bytes).
    void SetWide(const std::wstring& name, DWORD type, const std::string& bytes) {
        LONG rc = RegSetValueExW(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()));
        if (rc != ERROR_SUCCESS) throw std::runtime_error("RegSetValueExW");
    }

private:
    Place place_;
    HKEY key_ = nullptr;
    std::vector<std::string> made_;
};

// Every key, value name, type and data below path, as text, for comparing
// the registry before and after.
inline void Dump(HKEY parent, const std::string& path, REGSAM viewFlag, std::string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ | viewFlag, &key) != ERROR_SUCCESS) {
        out += "[absent " + path + "]\n";
        return;
    }
    out += "[" + path + "]\n";
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLen = sizeof name;
        DWORD type = 0;
        std::string data(65536, '\0');
        DWORD dataLen = static_cast<DWORD>(data.size());
        if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataLen) !=
            ERROR_SUCCESS)
            break;
        data.resize(dataLen);
        out += std::string(name, nameLen) + " " + std::to_string(type) + " " + data + "\n";
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLen = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, nameLen);
    }
    RegCloseKey(key);
    for (const std::string& s : subkeys) Dump(parent, path + "\\" + s, viewFlag, out);
}

inline std::string DumpUninstallKeys() {
    std::string out;
    for (const Place& p : kPlaces) {
        out += std::string("== ") + p.name + "\n";
        Dump(p.root, kUninstall, p.viewFlag, out);
    }
    return out;
}

}  // namespace tamsork::test
