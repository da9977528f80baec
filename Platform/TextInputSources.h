#pragma once

#include "Platform/AudioHardware.h" // OSStatus

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tw {

// A keyboard layout's Unicode key-layout data, which turns a virtual key code into what the key writes.
class KeyLayout {
public:
    enum class Action { down, up, autoKey, display };
    virtual ~KeyLayout() = default;
    // Translates one key. `modifierKeyState` holds the modifier bits shifted right by 8; `deadKeyState`
    // carries a pending dead key between calls. At most `maxLength` UTF-16 units are written to `out`;
    // a longer result fails with `bufferTooSmall` and leaves `out` empty.
    virtual OSStatus translate(std::uint16_t keyCode, Action action, std::uint32_t modifierKeyState,
                               std::uint32_t keyboardType, std::uint32_t& deadKeyState, std::size_t maxLength,
                               std::u16string& out) const = 0;

    static constexpr OSStatus bufferTooSmall = -25340;
};

// The Text Input Sources service: the user's keyboard layouts.
class TextInputSources {
public:
    virtual ~TextInputSources() = default;
    // The Unicode key-layout data of the current ASCII-capable keyboard layout; null when there is no
    // such layout or it has no such data.
    virtual std::shared_ptr<const KeyLayout> currentASCIICapableLayoutData() const = 0;
    // The physical keyboard's type, as the translation wants it.
    virtual std::uint32_t keyboardType() const = 0;
};

} // namespace tw
