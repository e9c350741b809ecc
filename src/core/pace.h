// A pace for work that the eye or the user need not see more often: what
// the window repaints during the run, how often it looks at its messages.
#pragma once

#include <cstdint>

namespace tamsork {

class Pace {
public:
    // interval: the least time between two moments let through, in the unit
    // of the times given to Due (milliseconds, say).
    explicit Pace(std::uint64_t interval) : interval_(interval) {}

    // True for the first call, then whenever at least interval has passed
    // since the last call that was true. A time earlier than that one (a
    // clock set back) is let through, and starts the count anew.
    bool Due(std::uint64_t now) {
        if (started_ && now >= last_ && now - last_ < interval_) return false;
        started_ = true;
        last_ = now;
        return true;
    }

private:
    std::uint64_t interval_;
    std::uint64_t last_ = 0;
    bool started_ = false;
};

}  // namespace tamsork
