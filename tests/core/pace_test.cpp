/*
 * Tests Pace(40). Due lets the first call through, then only calls at least 40 after the last time
 * let through. A time earlier than that one also passes and starts the count again, so 1000, 10,
 * 20, 50 give true, true, false, true.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/pace.h"

using namespace tamsork;

TEST(Pace, LetsThroughTheFirstThenOnePerInterval) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> times;
        std::vector<bool> due;
    } cases[] = {
        {"the first call, at any time", {0}, {true}},
        {"the first call late", {5000}, {true}},
        {"within the interval", {100, 101, 139}, {true, false, false}},
        {"exactly the interval later", {100, 140}, {true, true}},
        {"counted from the last let through", {100, 130, 141, 170, 181}, {true, false, true, false, true}},
        {"a long gap", {100, 100000}, {true, true}},
        {"a clock set back", {1000, 10, 20, 50}, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        Pace pace(40);
        std::vector<bool> due;
        for (std::uint64_t t : c.times) due.push_back(pace.Due(t));
        EXPECT_EQ(due, c.due) << c.what;
    }
}
