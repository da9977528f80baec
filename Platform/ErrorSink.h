#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace tw {

// Where a component sends a failure it cannot hand back to its caller, one line each: an unreadable
// settings file, a notification that could not be sent. The agent gives `Log::error`; without a target
// the line is dropped.
class ErrorSink {
public:
    ErrorSink() = default;
    template <typename F>
    requires(std::is_invocable_v<F&, const std::string&> && !std::is_same_v<std::decay_t<F>, ErrorSink>)
        ErrorSink(F target)
        : target_(std::move(target)) {}

    void operator()(const std::string& line) const {
        if (target_)
            target_(line);
    }
    explicit operator bool() const { return static_cast<bool>(target_); }

private:
    std::function<void(const std::string&)> target_;
};

} // namespace tw
