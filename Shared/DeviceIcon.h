#pragma once

#include "StringEnum.h"

#include <cstdint>

namespace tw {

namespace detail {
enum class DeviceIconCase : std::uint8_t { earbuds, headphones, speaker };
} // namespace detail

// The picture of a saved device. Stored in `DeviceSetting::icon` as its raw value.
class DeviceIcon : public StringEnum<DeviceIcon, detail::DeviceIconCase, 3> {
public:
    using StringEnum::StringEnum;
    using enum detail::DeviceIconCase;
    static constexpr std::array<std::string_view, 3> rawValues{"earbuds", "headphones", "speaker"};

    // The icon for a stored name, including the names earlier versions stored; anything unknown is
    // `headphones`.
    static DeviceIcon saved(std::string_view name);
    // A first guess from a device's name.
    static DeviceIcon guess(std::string_view deviceName);
};

} // namespace tw
