/*
 * Gives the lookup code read access to the registry through wide-character calls, converting UTF-8
 * paths and names on the way, and makes the one string write. TRegistry::OpenKey opens a key
 * read-only in the view asked for and hands the handle to a key object that owns it. That object
 * reports a value's size and, in a separate call, its data read into a buffer the caller has
 * sized. SetExistingString opens an existing key with set-value rights only and writes a REG_SZ.
 */
#include "win32/registry.h"

#include <windows.h>

#include <utility>

#include "win32/handles.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

class Win32RegistryKey final : public RegistryKey {
public:
    explicit Win32RegistryKey(KeyHandle key) : key_(std::move(key)) {}

    bool QuerySize(const std::string& valueName, std::uint32_t& size) override {
        DWORD type = REG_NONE;
        DWORD bytes = 0;
        if (RegQueryValueExW(key_.Get(), Utf8ToWide(valueName).c_str(), nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return false;
        size = bytes;
        return true;
    }

    bool QueryData(const std::string& valueName, std::uint32_t& type, std::string& data) override {
        DWORD got = REG_NONE;
        // The buffer's present size is the limit: the caller sizes data first (from QuerySize,
        // say); a value that grew since then makes the call fail, and false comes back.
        const DWORD capacity = static_cast<DWORD>(data.size());
        DWORD bytes = capacity;
        if (RegQueryValueExW(key_.Get(), Utf8ToWide(valueName).c_str(), nullptr, &got,
                             reinterpret_cast<BYTE*>(data.data()), &bytes) != ERROR_SUCCESS)
            return false;
        // Trust the reported size no further than the buffer it was read into.
        data.resize(bytes < capacity ? bytes : capacity);
        type = got;
        return true;
    }

private:
    KeyHandle key_;
};

}  // namespace

namespace {

// Any root other than LocalMachine maps to HKEY_CURRENT_USER.
HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

REGSAM RegistryAccess(RegistryView view) {
    switch (view) {
    case RegistryView::View32: return KEY_READ | KEY_WOW64_32KEY;
    case RegistryView::View64: return KEY_READ | KEY_WOW64_64KEY;
    case RegistryView::Shared: break;
    }
    return KEY_READ;
}

std::unique_ptr<RegistryKey> TRegistry::OpenKey(RegistryRoot root, RegistryView view, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(RootKey(root), Utf8ToWide(path).c_str(), 0, RegistryAccess(view), &key) != ERROR_SUCCESS) return nullptr;
    KeyHandle owner(key);
    return std::make_unique<Win32RegistryKey>(std::move(owner));
}

LONG SetExistingString(RegistryRoot root, RegistryView view, const std::string& path, const std::string& valueName,
                       const std::string& value) {
    // The view's flag alone, with the one right a write needs.
    const REGSAM access = KEY_SET_VALUE | (RegistryAccess(view) & ~KEY_READ);
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(RootKey(root), Utf8ToWide(path).c_str(), REG_OPTION_OPEN_LINK, access, &key);
    if (opened != ERROR_SUCCESS) return opened;
    KeyHandle owner(key);
    const std::wstring data = Utf8ToWide(value);
    // The byte count includes the NUL: for "ab" it is (2 + 1) * 2 = 6.
    return RegSetValueExW(owner.Get(), Utf8ToWide(valueName).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

}  // namespace tamsork
