// The check of one read of a registry string value, for the tests of the
// registry reading rule against a fake registry and against Wine's.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "core/lookup.h"

namespace tamsork::test {

// Expects ReadRegistryString(key, value) to give read or, where error is
// given, to throw ERegistryException with that text; what names the case.
inline void ExpectRead(RegistryKey& key, const std::string& value, const std::string& read, const char* error,
                       const char* what) {
    if (!error) {
        EXPECT_EQ(ReadRegistryString(key, value), read) << what;
        return;
    }
    try {
        ReadRegistryString(key, value);
        ADD_FAILURE() << what << ": no exception";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), error) << what;
    }
}

}  // namespace tamsork::test
