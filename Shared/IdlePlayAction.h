#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

// What the play key does when nothing is playing. Stored under "mediaKeys.idlePlay" as its raw value.
class IdlePlayAction {
public:
    enum Case : std::uint8_t { ask, spotify, music, nothing };
    static constexpr std::array<Case, 4> allCases{ask, spotify, music, nothing};

    constexpr IdlePlayAction(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    constexpr std::string_view rawValue() const { return names[value_]; }
    static constexpr std::optional<IdlePlayAction> fromRawValue(std::string_view raw) {
        for (Case c : allCases)
            if (names[c] == raw)
                return c;
        return std::nullopt;
    }

private:
    static constexpr std::string_view names[] = {"ask", "spotify", "music", "nothing"};
    Case value_;
};

} // namespace tw
