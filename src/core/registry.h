// What the installation lookup needs of the registry: open a key for
// reading, query a value, close. Nothing here creates, writes or flushes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "text.h"

namespace tamsork {

enum class RegistryRoot { LocalMachine, CurrentUser };

// Which view of the registry to open a key in, for a 32-bit program's
// natural view or the 64-bit one. Keys of HKCU\Software are shared by both.
enum class RegistryView { View32, View64 };

// Value types, with the numbers Windows uses.
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

// An open key; closed when destroyed.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // The size in bytes of the value's data, asked without a buffer.
    // Returns false when the query fails (the value is missing, say).
    virtual bool QuerySize(const AnsiString& valueName, std::uint32_t& size) = 0;

    // Reads the value's data into data, which holds exactly the size the
    // caller expects; type receives the value's type. Returns false unless
    // the call succeeded with all the data (it may have grown meanwhile).
    virtual bool QueryData(const AnsiString& valueName, std::uint32_t& type, std::string& data) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;

    // Opens an existing key for reading only. Returns null when it can't be
    // opened, whatever the cause (absent, access refused); never creates.
    virtual std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, RegistryView view,
                                                 const AnsiString& path) = 0;
};

}  // namespace tamsork
