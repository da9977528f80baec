#pragma once

#include "Platform/TextInputSources.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tw::sim {

// The simulated keyboard layouts. The default is the U.S. layout on an ANSI keyboard: what each key
// writes with no modifiers, control characters included (F13 writes 0x10, Home 0x01), and nothing for
// the modifier keys. Tests can change what a key writes, make a translation fail, or take every
// ASCII-capable layout (or its layout data) away.
class SimTextInputSources : public TextInputSources {
public:
    enum class Mode { layout, noLayout, noLayoutData };

    SimTextInputSources();

    std::shared_ptr<const KeyLayout> currentASCIICapableLayoutData() const override;
    std::uint32_t keyboardType() const override { return ansiKeyboardType; }

    // --- Steering face ---
    void setMode(Mode mode) { mode_ = mode; }
    // The key writes `text` (another layout's key); an empty text writes nothing.
    void setKey(std::uint16_t keyCode, std::u16string text);
    // Translating the key fails with `status`.
    void failKey(std::uint16_t keyCode, OSStatus status);
    // Back to the U.S. layout.
    void resetLayout();

    // --- Record face ---
    int translations() const;

    static constexpr std::uint32_t ansiKeyboardType = 40;

private:
    class Layout;
    Mode mode_ = Mode::layout;
    std::shared_ptr<Layout> layout_;
};

} // namespace tw::sim
