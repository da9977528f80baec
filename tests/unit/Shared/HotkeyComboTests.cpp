/*
 * Checks how HotkeyCombo renders a key code and modifier mask as text. Modifiers come out as
 * symbols in a fixed order. The key name comes from a fixed table, else from the simulated
 * keyboard layout (upper-cased through SimUnicodeText), else falls back to "#" and the decimal
 * code.
 */
#include "Platform/Sim/SimTextInputSources.h"
#include "Platform/Sim/SimUnicodeText.h"
#include "Shared/HotkeyCombo.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Mode = sim::SimTextInputSources::Mode;

// Modifier masks, so the cases can combine them with |.
constexpr std::uint32_t ctrl = HotkeyCombo::controlKey, opt = HotkeyCombo::optionKey,
                        shift = HotkeyCombo::shiftKey, cmd = HotkeyCombo::commandKey;

struct DisplayCase {
    const char* what;
    HotkeyCombo combo;
    const char* shown;
};

TEST(HotkeyComboDisplay, OnTheUSLayout) {
    // Modifier symbols always appear in the order ⌃⌥⇧⌘, whatever the bit order. Bits other than
    // these four are dropped. Any key without a readable name shows as "#" plus its code, even
    // codes above 0xFFFF.
    const DisplayCase cases[] = {
        {"control and command", {0, ctrl | cmd}, "⌃⌘A"},
        {"all four, set in any order, shown ⌃⌥⇧⌘", {0, cmd | shift | opt | ctrl}, "⌃⌥⇧⌘A"},
        {"command and shift", {40, cmd | shift}, "⇧⌘K"},
        {"option and control", {49, opt | ctrl}, "⌃⌥Space"},
        {"other modifier bits are not shown", {1, 0x0400 | 0x0001 | cmd}, "⌘S"},
        {"no modifiers", {18, 0}, "1"},
        {"fixed name: escape", {53, cmd}, "⌘⎋"},
        {"fixed name: F12", {111, 0}, "F12"},
        {"fixed name: return", {36, opt}, "⌥↩"},
        {"fixed name: left arrow", {123, ctrl}, "⌃←"},
        {"layout name: comma stays a comma", {43, cmd}, "⌘,"},
        {"layout name: keypad digit", {83, ctrl}, "⌃1"},
        {"a modifier key writes nothing", {56, cmd}, "⌘#56"},
        // Keys that write a control character have no readable name.
        {"F13", {105, cmd}, "⌘#105"},
        {"Home", {115, 0}, "#115"},
        {"Page Down", {121, 0}, "#121"},
        {"forward delete", {117, ctrl}, "⌃#117"},
        {"keypad enter", {76, 0}, "#76"},
        {"keypad clear", {71, 0}, "#71"},
        {"no such key", {200, cmd}, "⌘#200"},
        {"a code too large for a key", {0x10000, 0}, "#65536"},
    };
    // A default layouts object serves every case.
    sim::SimTextInputSources layouts;
    const sim::SimUnicodeText unicode;
    for (const auto& c : cases)
        EXPECT_EQ(c.combo.display(layouts, unicode), c.shown) << c.what;
}

TEST(HotkeyComboDisplay, KeyNamesFollowTheLayoutOrFallBackToTheCode) {
    // Each case reconfigures a fresh layout source before asking for one key's name.
    struct Case {
        const char* what;
        std::function<void(sim::SimTextInputSources&)> setUp;
        std::uint32_t keyCode;
        const char* name;
    };
    // Letters are upper-cased by Unicode rules, including one that grows from one to two letters
    // ("ß" becomes "SS"). A control character anywhere, more than four units, a translation error
    // or a missing layout falls back to "#code". Fixed names such as Space and F1 need no layout
    // and override it.
    const Case cases[] = {
        {"another layout's letter, upper case", [](auto& l) { l.setKey(12, u"ä"); }, 12, "Ä"},
        {"a Cyrillic letter", [](auto& l) { l.setKey(0, u"ф"); }, 0, "Ф"},
        // Upper case as Unicode maps it, in any script.
        {"an Armenian letter", [](auto& l) { l.setKey(0, u"ա"); }, 0, "Ա"},
        {"a Greek letter with an accent", [](auto& l) { l.setKey(0, u"ά"); }, 0, "Ά"},
        {"sharp s has a two-letter capital", [](auto& l) { l.setKey(1, u"ß"); }, 1, "SS"},
        {"a key writing two units", [](auto& l) { l.setKey(5, u"ch"); }, 5, "CH"},
        {"a control character after a letter", [](auto& l) { l.setKey(5, u"a\x85"); }, 5, "#5"},
        {"more than four units fails", [](auto& l) { l.setKey(5, u"abcde"); }, 5, "#5"},
        {"translation fails", [](auto& l) { l.failKey(0, -50); }, 0, "#0"},
        {"no ASCII-capable layout", [](auto& l) { l.setMode(Mode::noLayout); }, 0, "#0"},
        {"a layout without key-layout data", [](auto& l) { l.setMode(Mode::noLayoutData); }, 0, "#0"},
        {"fixed names need no layout", [](auto& l) { l.setMode(Mode::noLayout); }, 49, "Space"},
        {"fixed names win over the layout", [](auto& l) { l.setKey(122, u"x"); }, 122, "F1"},
    };
    const sim::SimUnicodeText unicode;
    for (const auto& c : cases) {
        // A new layout source per case, so setKey or setMode from one case cannot leak into the
        // next.
        sim::SimTextInputSources layouts;
        c.setUp(layouts);
        EXPECT_EQ(HotkeyCombo::keyName(c.keyCode, layouts, unicode), c.name) << c.what;
    }
}

} // namespace
} // namespace tw
