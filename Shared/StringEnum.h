#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tw {

// A string-valued enumeration: `Self` derives from it, brings the cases in with `using enum`, and lists
// their stored names in `static constexpr std::array<std::string_view, N> rawValues`, in case order.
template <typename Self, typename CaseType, std::size_t N> class StringEnum {
public:
    using Case = CaseType;
    static constexpr std::array<Case, N> allCases = [] {
        std::array<Case, N> cases{};
        for (std::size_t i = 0; i < N; ++i)
            cases[i] = static_cast<Case>(i);
        return cases;
    }();

    constexpr StringEnum(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    constexpr std::string_view rawValue() const { return Self::rawValues[static_cast<std::size_t>(value_)]; }
    // Exact, case-sensitive.
    static constexpr std::optional<Self> fromRawValue(std::string_view raw) {
        for (Case c : allCases)
            if (Self::rawValues[static_cast<std::size_t>(c)] == raw)
                return Self(c);
        return std::nullopt;
    }

private:
    Case value_;
};

} // namespace tw
