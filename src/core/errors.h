// The program's failures. Each carries the text that the exception box shows.
#pragma once

#include <exception>

#include "core/text.h"

namespace tamsork {

class Exception : public std::exception {
public:
    explicit Exception(DisplayText message) : message_(std::move(message)), raw_(message_.Raw()) {}
    const DisplayText& Message() const noexcept { return message_; }
    // The message's bytes (see DisplayText::Raw); for logs and tests.
    const char* what() const noexcept override { return raw_.c_str(); }

private:
    DisplayText message_;
    std::string raw_;
};

// A file that is present could not be opened or read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A registry value could not be read or has the wrong type.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// An operation the window refused (a readme too large for the text area).
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// "ファイル %s は開けません" with the path (UTF-8) as it was used.
inline EFOpenError FileOpenError(std::string_view path) {
    return EFOpenError(FormatUtf8("ファイル %s は開けません", path));
}

}  // namespace tamsork
