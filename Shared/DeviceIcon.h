#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

// The picture of a saved device. Stored in `DeviceSetting::icon` as its raw value.
class DeviceIcon {
public:
    enum Case : std::uint8_t { earbuds, headphones, speaker };
    static constexpr std::array<Case, 3> allCases{earbuds, headphones, speaker};

    constexpr DeviceIcon(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    constexpr std::string_view rawValue() const { return names[value_]; }
    static constexpr std::optional<DeviceIcon> fromRawValue(std::string_view raw) {
        for (Case c : allCases)
            if (names[c] == raw)
                return c;
        return std::nullopt;
    }

    // The icon for a stored name, including the names earlier versions stored; anything unknown is
    // `headphones`.
    static DeviceIcon saved(std::string_view name);
    // A first guess from a device's name.
    static DeviceIcon guess(std::string_view deviceName);

private:
    static constexpr std::string_view names[] = {"earbuds", "headphones", "speaker"};
    Case value_;
};

} // namespace tw
