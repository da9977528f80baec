#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

// How calls choose the microphone. Stored under "callMode" as its raw value.
class CallModeOption {
public:
    // `auto_` is stored as "auto" (the word is taken in C++).
    enum Case : std::uint8_t { auto_, alwaysHeadphoneMic, alwaysPinned };
    static constexpr std::array<Case, 3> allCases{auto_, alwaysHeadphoneMic, alwaysPinned};

    constexpr CallModeOption(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    constexpr std::string_view rawValue() const { return names[value_]; }
    static constexpr std::optional<CallModeOption> fromRawValue(std::string_view raw) {
        for (Case c : allCases)
            if (names[c] == raw)
                return c;
        return std::nullopt;
    }

private:
    static constexpr std::string_view names[] = {"auto", "alwaysHeadphoneMic", "alwaysPinned"};
    Case value_;
};

} // namespace tw
