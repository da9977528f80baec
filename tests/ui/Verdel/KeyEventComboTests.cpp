/*
 * Checks that hotkeyCombo turns a Qt key event into a HotkeyCombo of key code and modifier bits,
 * or into no combination for keys that have none. The first test runs a table of directly
 * constructed QKeyEvents through the function and compares each result. The second sends real
 * clicks through QTest to a recording widget, to show the same mapping holds on normal event
 * delivery.
 */
#include "Verdel/KeyEventCombo.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Short names for the modifier bits, so expected combinations read as unions of flags. The table's
// 0x300 for Meta+Shift on K is the same value the widget test spells as shift | cmd.
constexpr std::uint32_t ctrl = HotkeyCombo::controlKey, opt = HotkeyCombo::optionKey,
                        shift = HotkeyCombo::shiftKey, cmd = HotkeyCombo::commandKey;

// One table row: a label streamed on failure, the Qt key and modifiers fed in, and the expected
// result, nullopt where no combination must come out.
struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<HotkeyCombo> combo;
};

TEST(KeyEventCombo, QtKeyEventsBecomeMacKeyCodesAndCarbonBits) {
    // Rows cover each modifier's bit, shifted symbols and Backtab mapped back to their unshifted
    // key, keypad keys told apart only by KeypadModifier, flags that add no bit, and keys that
    // yield nothing: modifiers alone, Caps Lock, a key outside the ANSI set and a letter from
    // another layout.
    const Case cases[] = {
        {"Control is ⌃, Meta is ⌘", Qt::Key_A, Qt::ControlModifier | Qt::MetaModifier,
         HotkeyCombo{0, ctrl | cmd}},
        {"Meta and Shift", Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier, HotkeyCombo{40, 0x300}},
        {"all four", Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier,
         HotkeyCombo{6, ctrl | opt | shift | cmd}},
        {"Alt is ⌥", Qt::Key_Space, Qt::AltModifier, HotkeyCombo{49, opt}},
        {"digits by position", Qt::Key_5, Qt::ControlModifier, HotkeyCombo{23, ctrl}},
        {"a shifted symbol is its key", Qt::Key_Exclam, Qt::ShiftModifier | Qt::MetaModifier,
         HotkeyCombo{18, shift | cmd}},
        {"shifted comma", Qt::Key_Less, Qt::ShiftModifier, HotkeyCombo{43, shift}},
        {"Shift+Tab is Tab", Qt::Key_Backtab, Qt::ShiftModifier, HotkeyCombo{48, shift}},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, HotkeyCombo{53, 0}},
        {"Return", Qt::Key_Return, Qt::NoModifier, HotkeyCombo{36, 0}},
        {"Backspace is delete", Qt::Key_Backspace, Qt::NoModifier, HotkeyCombo{51, 0}},
        {"Delete is forward delete", Qt::Key_Delete, Qt::NoModifier, HotkeyCombo{117, 0}},
        {"F1", Qt::Key_F1, Qt::NoModifier, HotkeyCombo{122, 0}},
        {"F12", Qt::Key_F12, Qt::MetaModifier, HotkeyCombo{111, cmd}},
        {"arrows", Qt::Key_Up, Qt::ControlModifier, HotkeyCombo{126, ctrl}},
        {"keypad digit", Qt::Key_1, Qt::KeypadModifier | Qt::ControlModifier, HotkeyCombo{83, ctrl}},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, HotkeyCombo{76, 0}},
        {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, HotkeyCombo{78, 0}},
        {"other flags add nothing", Qt::Key_B, Qt::MetaModifier | Qt::GroupSwitchModifier,
         HotkeyCombo{11, cmd}},
        {"a modifier key alone", Qt::Key_Shift, Qt::ShiftModifier, std::nullopt},
        {"Meta alone", Qt::Key_Meta, Qt::MetaModifier, std::nullopt},
        {"Caps Lock", Qt::Key_CapsLock, Qt::NoModifier, std::nullopt},
        {"no ANSI key", Qt::Key_VolumeUp, Qt::NoModifier, std::nullopt},
        {"a letter of another layout", Qt::Key_Adiaeresis, Qt::MetaModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        // No widget receives these events; each is built on the stack and handed straight to
        // hotkeyCombo.
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(hotkeyCombo(event), c.combo) << c.what;
    }
}

// The same mapping seen through a widget that receives real key events.
class Recorder : public QWidget {
public:
    // Result of the latest press, empty until the first one and overwritten by every later one.
    std::optional<HotkeyCombo> last;

protected:
    void keyPressEvent(QKeyEvent* event) override { last = hotkeyCombo(*event); }
};

TEST(KeyEventCombo, AWidgetRecordsTheCombination) {
    Recorder recorder;
    // keyClick sends a press and a release; only the press reaches keyPressEvent and updates last.
    QTest::keyClick(&recorder, Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(recorder.last, (HotkeyCombo{40, shift | cmd}));
    // The second click replaces the first result, so last always reflects only the most recent
    // key.
    QTest::keyClick(&recorder, Qt::Key_Escape);
    EXPECT_EQ(recorder.last, (HotkeyCombo{53, 0}));
}

} // namespace
} // namespace tw
