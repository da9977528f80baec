#pragma once

#include <cstdint>
#include <string>

namespace tw {

class TextInputSources;
class UnicodeText;

// A saved shortcut: a virtual key code and Carbon modifier bits (command 0x100, shift 0x200, option 0x800,
// control 0x1000).
struct HotkeyCombo {
    static constexpr std::uint32_t commandKey = 0x100;
    static constexpr std::uint32_t shiftKey = 0x200;
    static constexpr std::uint32_t optionKey = 0x800;
    static constexpr std::uint32_t controlKey = 0x1000;
    // A global shortcut needs one of these; Shift alone is not enough.
    static constexpr std::uint32_t requiredModifiers = commandKey | optionKey | controlKey;
    // Escape's virtual key code: it cancels a recording, whatever the modifiers.
    static constexpr std::uint32_t escapeKeyCode = 53;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    bool operator==(const HotkeyCombo&) const = default;

    // For people: the symbols of the set modifiers in the order ⌃⌥⇧⌘, then the key's name ("⌃⌥Space").
    std::string display(const TextInputSources& layouts, const UnicodeText& unicode) const;
    // A key's name: a fixed name for the keys that write nothing readable, else what the current
    // ASCII-capable layout writes for it in upper case, else "#" and the code.
    static std::string keyName(std::uint32_t keyCode, const TextInputSources& layouts,
                               const UnicodeText& unicode);
};

} // namespace tw
