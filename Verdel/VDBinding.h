#pragma once

#include <functional>

namespace tw {

// A value the caller owns, reached through a getter and a setter: the kit's stateless controls read it
// each time they draw and write it when the user chooses.
template <typename Value> struct VDBinding {
    std::function<Value()> get;
    std::function<void(const Value&)> set;
};

} // namespace tw
