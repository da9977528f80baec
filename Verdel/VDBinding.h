#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tw {

// A value the caller owns, reached through a getter and a setter: the kit's stateless controls read it
// each time they draw and write it when the user chooses.
template <typename Value> struct VDBinding {
    std::function<Value()> get;
    std::function<void(const Value&)> set;
};

// A binding seen by a choice control over a list of values: whether the value at an index is the one
// held (equality decides, so equal values are chosen together), and writing it.
struct VDChoice {
    std::function<bool(std::size_t)> isChosen;
    std::function<void(std::size_t)> choose;

    template <typename Value> static VDChoice among(VDBinding<Value> selection, std::vector<Value> values) {
        return {[selection, values](std::size_t i) { return selection.get() == values[i]; },
                [selection, values](std::size_t i) { selection.set(values[i]); }};
    }
};

} // namespace tw
