// What the installation lookup needs of the registry: open a key for
// reading, query a value, close. Nothing here creates, writes or flushes.
// Key and value names are UTF-8; the data are the bytes as the system's wide
// functions give them, so a string is UTF-16, little-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/path.h"

namespace tamsork {

enum class RegistryRoot { LocalMachine, CurrentUser };

// Which view of the registry to open a key in. On 64-bit Windows,
// HKLM\Software has a 32-bit view (what a 32-bit program sees by nature) and
// a 64-bit one; HKCU\Software is one key shared by both, opened with no view
// asked for.
enum class RegistryView { View32, View64, Shared };

// Value types, with the numbers Windows uses.
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

// An open key, opened for reading only; closed when destroyed.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // The size in bytes of the value's data, asked without a buffer.
    // Returns false when the query fails (the value is missing, say); size
    // is then unspecified.
    virtual bool QuerySize(const std::string& valueName, std::uint32_t& size) = 0;

    // Reads the value's data into a buffer of exactly data.size() bytes (the
    // caller sizes data beforehand); type receives the value's type. On
    // success data is cut to the bytes actually read, never more than the
    // buffer. Returns false unless the call succeeded (it fails when the data
    // grew meanwhile and no longer fits); data and type are then unspecified.
    virtual bool QueryData(const std::string& valueName, std::uint32_t& type, std::string& data) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;

    // Opens an existing key of root in view for reading only. Returns null
    // when it can't be opened, whatever the cause (absent, access refused);
    // never creates a key.
    virtual std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, RegistryView view,
                                                 const std::string& path) = 0;
};

}  // namespace tamsork
