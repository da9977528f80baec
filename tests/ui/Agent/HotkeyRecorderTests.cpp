/*
 * Drives HotkeyRecorder through simulated keyboard layouts and Unicode text on one fixed screen.
 * record opens a floating panel that watches key presses and shows a hint line, then hands its
 * completion either a HotkeyCombo or nullopt when recording is cancelled. RecorderRig owns the
 * collaborators and gathers every result. The cases cover which presses are taken or refused, the
 * panel's look, swallowing keys sent to other windows, the close button, a second recording, a
 * recorder destroyed mid-recording and rendered pictures in light and dark appearances.
 */
#include "Platform/Sim/SimTextInputSources.h"
#include "Platform/Sim/SimUnicodeText.h"
#include "Services/HotkeyRecorder.h"
#include "tests/ui/Agent/FloatingRig.h"
#include "tests/ui/Verdel/KitRig.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Result = std::optional<HotkeyCombo>;

// A recorder over the U.S. layout and one screen, and every result its completions were given.
struct RecorderRig {
    sim::SimTextInputSources layouts;
    sim::SimUnicodeText unicode;
    // A single main screen gives the panel's centred position fixed numbers.
    FixedScreens screens{{mainDisplay}};
    // Before the recorder: a recorder that goes mid-recording still hands its completion a result.
    std::vector<Result> results;
    // Members are destroyed in reverse order of declaration, so the recorder goes before results.
    HotkeyRecorder recorder{layouts, unicode, screens};

    // Panels the recorder closed with deleteLater are deleted here, so none are left for the next
    // rig.
    ~RecorderRig() { flushDeletes(); }

    void record(const std::string& name, std::vector<Result>* into = nullptr) {
        // A result goes to `into` when one is given and to the rig's own list otherwise, which
        // lets a test tell a second recording's results apart from the first's.
        recorder.record(name, [this, into](Result result) { (into ? *into : results).push_back(result); });
    }
    // A key press sent to the agent's window that has the keyboard.
    void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, key, modifiers);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(recorder.panel(), key, modifiers);
    }
    QString hint() const { return recorder.hint()->text(); }
};

struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The expected modifier masks follow from the cases: ⌘, which Qt reports as MetaModifier, gives
// 0x100, ⌘⇧ gives 0x300 and so ⇧ is 0x200, ⌥ is 0x800, ⌃ is 0x1000, and ⌃⌥ later gives 0x1800. A
// key without ⌘, ⌥ or ⌃ is refused with a hint, and Escape cancels whatever modifiers are held.
TEST(HotkeyRecorder, KeyPresses) {
    const Qt::KeyboardModifiers cmd = Qt::MetaModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                                ctrl = Qt::ControlModifier;
    const QString unknownKey = QStringLiteral("That key can't be recorded; press another.");
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::vector<Result> results; // empty: still recording
        QString hint;
    };
    const Case cases[] = {
        {"⌘⇧K", {{Qt::Key_K, cmd | shift}}, {HotkeyCombo{40, 0x300}}, ""},
        {"⇧A is refused, then ⌥A is taken",
         {{Qt::Key_A, shift}, {Qt::Key_A, alt}},
         {HotkeyCombo{0, 0x800}},
         "Add ⌘, ⌥ or ⌃ to ⇧A"},
        {"F5 alone is refused", {{Qt::Key_F5}}, {}, "Add ⌘, ⌥ or ⌃ to F5"},
        {"⌃F5", {{Qt::Key_F5, ctrl}}, {HotkeyCombo{96, 0x1000}}, ""},
        {"⌘ pressed before K: a modifier alone is no key press",
         {{Qt::Key_Meta, cmd}, {Qt::Key_K, cmd}},
         {HotkeyCombo{40, 0x100}},
         ""},
        {"shift alone shows no hint", {{Qt::Key_Shift, shift}}, {}, ""},
        {"Escape cancels", {{Qt::Key_Escape}}, {std::nullopt}, ""},
        {"⌘⎋ cancels", {{Qt::Key_Escape, cmd}}, {std::nullopt}, ""},
        {"⌃⌥⇧⎋ cancels", {{Qt::Key_Escape, ctrl | alt | shift}}, {std::nullopt}, ""},
        {"a key the mapping does not know is refused, even with ⌘",
         {{Qt::Key_MediaPlay, cmd}},
         {},
         unknownKey},
        {"an unknown key and then a good one",
         {{Qt::Key_LaunchMail, ctrl}, {Qt::Key_L, ctrl}},
         {HotkeyCombo{37, 0x1000}},
         unknownKey},
    };
    for (const Case& c : cases) {
        RecorderRig rig;
        rig.record("Studio");
        // QPointer turns null once the panel is deleted, so a case can still ask about it after
        // recording ends.
        QPointer<FloatingPanel> panel = rig.recorder.panel();
        for (const Press& p : c.presses)
            rig.press(panel, p.key, p.modifiers);
        EXPECT_EQ(rig.results, c.results) << c.what;
        EXPECT_EQ(rig.hint(), c.hint) << c.what;
        // While recording goes on, the recorder is monitoring and its panel exists and is visible;
        // after the end, all three are false.
        const bool recording = c.results.empty();
        EXPECT_EQ(rig.recorder.monitoring(), recording) << c.what;
        EXPECT_EQ(rig.recorder.panel() != nullptr, recording) << c.what;
        EXPECT_EQ(panel && panel->isVisible(), recording) << c.what;
        // The extra ⌘J goes to the old panel and must leave the results unchanged.
        if (!recording) {
            // A key press after the end goes nowhere near a completion.
            rig.press(panel, Qt::Key_J, cmd);
            EXPECT_EQ(rig.results, c.results) << c.what;
        }
    }
}

// The title and the plain-text instruction keep "<b>Buds</b>" literally rather than rendering it
// as markup.
TEST(HotkeyRecorder, ThePanelAsShown) {
    RecorderRig rig;
    rig.record("Studio <b>Buds</b>");
    FloatingPanel* panel = rig.recorder.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    EXPECT_EQ(panel->windowTitle(), "Hotkey for Studio <b>Buds</b>");
    // A screen reader announces the window by its role and title.
    QAccessibleInterface* windowAccess = QAccessible::queryAccessibleInterface(panel);
    ASSERT_TRUE(windowAccess);
    EXPECT_EQ(windowAccess->role(), QAccessible::Dialog);
    EXPECT_EQ(windowAccess->text(QAccessible::Name), "Hotkey for Studio <b>Buds</b>");
    EXPECT_EQ(panel->style(), FloatingPanel::Style::titledClosable);
    FloatingPanel::Traits traits;
    traits.level = FloatingPanel::floatingLevel;
    EXPECT_EQ(panel->traits(), traits);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowCloseButtonHint);

    // 340 x 110, centred on the main screen's visible area.
    EXPECT_EQ(panel->geometry(), QRect(550, 407, 340, 110));
    auto* instruction = panel->findChild<QLabel*>("instruction");
    ASSERT_NE(instruction, nullptr);
    EXPECT_EQ(
        instruction->text(),
        "Press the keys that should connect or disconnect Studio <b>Buds</b>. Use ⌘, ⌥ or ⌃. Esc cancels.");
    EXPECT_EQ(instruction->textFormat(), Qt::PlainText);
    EXPECT_TRUE(instruction->wordWrap());
    // At (20, 46) and (20, 16) from the bottom left.
    EXPECT_EQ(instruction->geometry(), QRect(20, 20, 300, 44));
    EXPECT_EQ(rig.recorder.hint()->parentWidget(), panel);
    EXPECT_EQ(rig.recorder.hint()->geometry(), QRect(20, 74, 300, 20));
    EXPECT_EQ(rig.recorder.hint()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(rig.recorder.hint()->isVisible());
    EXPECT_EQ(rig.hint(), "");
}

// While recording, ⇧A sent to the line edit reaches the recorder instead, leaving the field empty
// and setting the hint. After Escape ends recording, B types into the field as usual.
TEST(HotkeyRecorder, KeyPressesToOtherWindowsAreSwallowedOnlyWhileRecording) {
    RecorderRig rig;
    QLineEdit field;
    field.show();
    rig.record("Studio");
    rig.press(&field, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(rig.hint(), "Add ⌘, ⌥ or ⌃ to ⇧A");
    rig.press(&field, Qt::Key_Escape);
    EXPECT_EQ(rig.results, std::vector<Result>{std::nullopt});
    rig.press(&field, Qt::Key_B);
    EXPECT_EQ(field.text(), "b");
}

// Closing cancels exactly once. A later key press or a second close adds nothing. The next record
// call drops the closed panel, which flushDeletes then deletes, and the new recording's result
// goes only to `second`.
TEST(HotkeyRecorder, TheCloseButtonCancelsOnce) {
    RecorderRig rig;
    rig.record("Studio");
    QPointer<FloatingPanel> panel = rig.recorder.panel();
    panel->close();
    EXPECT_EQ(rig.results, std::vector<Result>{std::nullopt});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(rig.recorder.monitoring());
    rig.press(panel, Qt::Key_K, Qt::MetaModifier);
    panel->close();
    // The next recording drops the closed panel without a second call.
    std::vector<Result> second;
    rig.record("Buds", &second);
    EXPECT_EQ(rig.results, std::vector<Result>{std::nullopt});
    flushDeletes();
    EXPECT_TRUE(panel.isNull());
    rig.press(Qt::Key_K, Qt::MetaModifier);
    EXPECT_EQ(second, (std::vector<Result>{HotkeyCombo{40, 0x100}}));
    EXPECT_EQ(rig.results.size(), 1u);
}

// The hint label moves into the new panel rather than being deleted with the first one, so its
// QPointer outlives the old panel.
TEST(HotkeyRecorder, ASecondRecordingCancelsTheFirstAndKeepsTheHintLine) {
    RecorderRig rig;
    rig.record("Studio");
    QPointer<FloatingPanel> first = rig.recorder.panel();
    QPointer<QLabel> hint = rig.recorder.hint();
    rig.press(Qt::Key_A, Qt::ShiftModifier);
    ASSERT_EQ(rig.hint(), "Add ⌘, ⌥ or ⌃ to ⇧A");

    std::vector<Result> second;
    rig.record("Buds", &second);
    EXPECT_EQ(rig.results, std::vector<Result>{std::nullopt});
    EXPECT_FALSE(first->isVisible());
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    // The one hint line lives on, empty, in the new panel.
    ASSERT_FALSE(hint.isNull());
    EXPECT_EQ(hint->parentWidget(), rig.recorder.panel());
    EXPECT_EQ(rig.hint(), "");
    EXPECT_EQ(rig.recorder.panel()->windowTitle(), "Hotkey for Buds");

    rig.press(Qt::Key_F5);
    EXPECT_EQ(rig.hint(), "Add ⌘, ⌥ or ⌃ to F5");
    rig.press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(second, (std::vector<Result>{HotkeyCombo{40, 0x1800}}));
    EXPECT_EQ(rig.results.size(), 1u);
}

// The rig is destroyed at the end of the block while still recording, and the outside list
// receives one nullopt.
TEST(HotkeyRecorder, ARecorderGoneMidRecordingEndsItWithNothing) {
    std::vector<Result> results;
    {
        RecorderRig rig;
        rig.record("Studio", &results);
    }
    EXPECT_EQ(results, std::vector<Result>{std::nullopt});
}

// For each appearance, the pixel at (5, 5) checks that the panel background is dark exactly when
// the appearance is dark. The render is then saved under a name built from rawValue of the
// appearance.
TEST(HotkeyRecorder, Pictures) {
    for (auto appearance : {AppearanceName::light, AppearanceName::dark}) {
        kitrig::SharedSettings shared(appearance);
        RecorderRig rig;
        rig.record("Studio Buds");
        rig.press(Qt::Key_A, Qt::ShiftModifier);
        const QImage image = renderWindow(*rig.recorder.panel());
        const QColor background = kitrig::at(image, {5, 5});
        EXPECT_EQ(background.lightnessF() < 0.5, appearance == AppearanceName::dark);
        EXPECT_TRUE(savePicture(image, "hotkey-recorder-" + rawValue(appearance) + ".png"));
    }
}

} // namespace
} // namespace tw::test
