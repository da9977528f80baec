#pragma once

#include <cstdint>

namespace tw {

// A saved shortcut: a virtual key code and Carbon modifier bits (command 0x100, shift 0x200, option 0x800,
// control 0x1000).
struct HotkeyCombo {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    bool operator==(const HotkeyCombo&) const = default;
};

} // namespace tw
