/*
 * Turns a saved shortcut into text for people: modifier symbols, then a key name taken from a
 * fixed table, from the current keyboard layout, or from the raw code. The layout's translation
 * gives UTF-16, which the local helpers convert to UTF-8 before upper-casing.
 */
#include "HotkeyCombo.h"

#include "Platform/TextInputSources.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tw {

namespace {

// Standard UTF-8 encoding by code point range: one byte below 0x80, two below 0x800, three below
// 0x10000, and four above that; for example U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf8(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // Joins a valid high-low surrogate pair: 0xD800 followed by 0xDC00 gives 0x10000 + (0 <<
        // 10) + 0 = U+10000, and the low unit is then skipped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

// These keys are checked before any layout lookup, for the keys that write nothing readable; the
// count in the array type must match the number of entries.
constexpr std::array<std::pair<std::uint32_t, const char*>, 21> fixedNames{{
    {49, "Space"}, {36, "↩"},  {48, "⇥"},   {53, "⎋"},   {51, "⌫"},    {123, "←"},   {124, "→"},
    {126, "↑"},    {125, "↓"}, {122, "F1"}, {120, "F2"}, {99, "F3"},   {118, "F4"},  {96, "F5"},
    {97, "F6"},    {98, "F7"}, {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
}};

} // namespace

std::string HotkeyCombo::display(const TextInputSources& layouts, const UnicodeText& unicode) const {
    std::string out;
    if (modifiers & controlKey)
        out += "⌃";
    if (modifiers & optionKey)
        out += "⌥";
    if (modifiers & shiftKey)
        out += "⇧";
    if (modifiers & commandKey)
        out += "⌘";
    return out + keyName(keyCode, layouts, unicode);
}

std::string HotkeyCombo::keyName(std::uint32_t keyCode, const TextInputSources& layouts,
                                 const UnicodeText& unicode) {
    for (const auto& [code, name] : fixedNames)
        if (code == keyCode)
            return name;
    // The translation takes 16-bit key codes; a larger stored code names no key.
    if (keyCode <= 0xFFFF) {
        if (auto layout = layouts.currentASCIICapableLayoutData()) {
            std::uint32_t deadKeyState = 0;
            std::u16string units;
            // Translated with no modifier state (0) and a fresh dead-key state, with room for at
            // most four UTF-16 units.
            OSStatus status = layout->translate(std::uint16_t(keyCode), KeyLayout::Action::display, 0,
                                                layouts.keyboardType(), deadKeyState, 4, units);
            // Keys such as Home, Page Up or F13 write a control character, which would show as nothing.
            auto control = [](char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); };
            if (status == 0 && !units.empty() && std::none_of(units.begin(), units.end(), control))
                return unicode.uppercased(utf8(units));
        }
    }
    // The last resort: for example, code 200 on a layout that gives nothing becomes "#200".
    return "#" + std::to_string(keyCode);
}

} // namespace tw
