#pragma once

#include "Shared/HotkeyCombo.h"

#include <Qt>
#include <cstdint>
#include <optional>

class QKeyEvent;

namespace tw {

// Saved shortcuts hold macOS virtual key codes and Carbon modifier bits. These turn Qt key events into
// them: Control is ⌃, Alt is ⌥, Shift is ⇧, Meta (Super) is ⌘; key codes are those of the key in the
// same place on an ANSI keyboard with the U.S. layout.

// The key code of a Qt key; `keypad` picks the numeric keypad's keys. None for a key with no ANSI
// equivalent and for the modifier keys themselves, which never make a key-down of their own.
std::optional<std::uint32_t> macKeyCode(int qtKey, bool keypad = false);
// The Carbon bits of Control, Alt, Shift and Meta; caps lock, keypad and the rest add nothing.
std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);
// A key press as a combination, or none when the key has no key code.
std::optional<HotkeyCombo> hotkeyCombo(const QKeyEvent& event);
// A modifier key pressed alone, which makes no key-down of its own on the Mac; Qt reports one.
bool isModifierKey(int qtKey);

} // namespace tw
