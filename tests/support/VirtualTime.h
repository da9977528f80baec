#pragma once

#include "Platform/Sim/VirtualClock.h"

#include <functional>
#include <gtest/gtest.h>

namespace tw::test {

// Runs `step`, which moves the clock on, until `done` holds. A slip that keeps `done` from ever holding
// fails here, with a message, once `limit` seconds of virtual time have passed, instead of spinning until
// the test program is killed. A step that leaves the clock where it was fails too: the limit would never
// come.
inline testing::AssertionResult stepUntil(sim::VirtualClock& clock, double limit,
                                          const std::function<bool()>& done,
                                          const std::function<void()>& step) {
    const double start = clock.now();
    while (!done()) {
        const double before = clock.now();
        if (before - start >= limit)
            return testing::AssertionFailure() << "not done after " << before - start << " s of virtual time";
        step();
        if (clock.now() <= before)
            return testing::AssertionFailure()
                   << "a step did not move the clock, at " << before - start << " s";
    }
    return testing::AssertionSuccess();
}

} // namespace tw::test
