/*
 * Drives ShortcutRecorder in a real, active window: RecorderRig puts it above a focused QLineEdit
 * and a ⌘W window action. The owner callback records each value the recorder hands over and feeds
 * it back through setCombo. Tests press the record button, then send key clicks to the field, not
 * the recorder. They check the combos handed over, the title, the button variant and whether
 * recording and monitoring are on. While recording, keys must reach neither the field nor the
 * window action; once recording ends by any route, they must reach both again. The clear button
 * and what a screen reader meets are checked too.
 */
#include "Platform/Sim/SimTextInputSources.h"
#include "Platform/Sim/SimUnicodeText.h"
#include "SettingsApp/ShortcutRecorder.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDIconButton.h"

#include <QAccessible>
#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Result = std::optional<HotkeyCombo>;

// Aliases named by the key symbols used in the case titles, so a case reads like the shortcut it
// presses.
const Qt::KeyboardModifiers cmd = Qt::MetaModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                            ctrl = Qt::ControlModifier;

// A window holding a recorder over the U.S. layout, a text field that has the keyboard, and a ⌘W menu
// command of the window; the owner stores what the recorder hands it and gives it back, as the
// per-device options do.
struct RecorderRig {
    // The simulated text-input sources and Unicode text that the recorder is built over.
    sim::SimTextInputSources layouts;
    sim::SimUnicodeText unicode;
    // Every value handed to the owner, in order; clearing hands over std::nullopt.
    std::vector<Result> changes;
    // Counts triggers of the window's ⌘W action; it must stay 0 while the recorder is recording.
    int closeCommands = 0;
    QWidget window;
    // Created without a parent; adding it to the layout at the window puts it under the window,
    // which then owns it.
    QLineEdit* field = new QLineEdit;
    ShortcutRecorder* recorder;

    explicit RecorderRig(Result combo = std::nullopt) {
        // The callback reads recorder through this; it is only called after this assignment has
        // finished.
        recorder = new ShortcutRecorder(
            combo,
            [this](Result c) {
                changes.push_back(c);
                // The owner gives the value back, so the recorder shows what the owner stored.
                recorder->setCombo(c);
            },
            layouts, unicode);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(recorder);
        column->addWidget(field);
        auto* close = new QAction(&window);
        close->setShortcut(QKeySequence(Qt::META | Qt::Key_W));
        QObject::connect(close, &QAction::triggered, [this] { ++closeCommands; });
        window.addAction(close);
        window.show();
        window.activateWindow();
        // Focus and key clicks need an active window; a failure here is recorded, but the rig is
        // still built.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The field holds the keyboard, so the recorder only sees presses by intercepting keys
        // meant for another widget.
        field->setFocus();
    }
    // Runs pending deleteLater deletions, so nothing queued by one case outlives its rig into the
    // next.
    ~RecorderRig() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QString title() const { return recorder->button()->text(); }
    void pressButton() { QTest::mouseClick(recorder->button(), Qt::LeftButton); }
    // A key press sent to the window's field, which has the keyboard.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Sent to the field rather than the recorder, which tests the recorder's interception.
        QTest::keyClick(field, key, modifiers);
    }
};

// One key press of a case: the key and the modifiers held with it.
struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

TEST(ShortcutRecorder, KeyPressesWhileRecording) {
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::vector<Result> changes;
        bool recording;
        QString title;
    };
    // Each case lists its presses, the values expected to be handed over, whether recording is
    // still on afterwards, and the button title then.
    const Case cases[] = {
        {"⌘K is taken", {{Qt::Key_K, cmd}}, {HotkeyCombo{40, 0x100}}, false, "⌘K"},
        {"K is refused with the hint, then ⌥K is taken",
         {{Qt::Key_K}, {Qt::Key_K, alt}},
         {HotkeyCombo{40, 0x800}},
         false,
         "⌥K"},
        {"⇧K is refused like K", {{Qt::Key_K, shift}}, {}, true, "Add ⌘, ⌥ or ⌃"},
        {"⌃⇧F5 keeps its Shift", {{Qt::Key_F5, ctrl | shift}}, {HotkeyCombo{96, 0x1200}}, false, "⌃⇧F5"},
        {"Escape cancels", {{Qt::Key_Escape}}, {}, false, "Record"},
        {"⌘Escape cancels too", {{Qt::Key_Escape, cmd}}, {}, false, "Record"},
        {"Escape after a refusal cancels", {{Qt::Key_A}, {Qt::Key_Escape}}, {}, false, "Record"},
        {"the Shift key alone is no key press", {{Qt::Key_Shift, shift}}, {}, true, "Type shortcut…"},
        {"⌘ pressed before K",
         {{Qt::Key_Meta, cmd}, {Qt::Key_K, cmd}},
         {HotkeyCombo{40, 0x100}},
         false,
         "⌘K"},
        {"a key with no Mac key code is no answer, even with ⌘",
         {{Qt::Key_MediaPlay, cmd}},
         {},
         true,
         "Type shortcut…"},
        {"⌘W, also the window's command, is taken as the shortcut",
         {{Qt::Key_W, cmd}},
         {HotkeyCombo{13, 0x100}},
         false,
         "⌘W"},
    };
    for (const Case& c : cases) {
        RecorderRig rig;
        // A fresh rig with no combo shows "Record"; pressing the button starts recording and shows
        // "Type shortcut…".
        EXPECT_EQ(rig.title(), "Record") << c.what;
        rig.pressButton();
        ASSERT_TRUE(rig.recorder->recording()) << c.what;
        EXPECT_EQ(rig.title(), "Type shortcut…") << c.what;
        for (const Press& p : c.presses)
            rig.press(p.key, p.modifiers);
        EXPECT_EQ(rig.changes, c.changes) << c.what;
        EXPECT_EQ(rig.recorder->recording(), c.recording) << c.what;
        // Monitoring must follow recording exactly, in both directions.
        EXPECT_EQ(rig.recorder->monitoring(), c.recording) << c.what;
        EXPECT_EQ(rig.title(), c.title) << c.what;
        // The button is primary while recording and secondary otherwise.
        EXPECT_EQ(rig.recorder->button()->buttonStyle().variant(),
                  c.recording ? VDButtonStyle::Variant::primary : VDButtonStyle::Variant::secondary)
            << c.what;
        // Every key press went to the recorder alone: none reached the field or the window's command.
        EXPECT_EQ(rig.field->text(), "") << c.what;
        // A case such as ⌘W must not also fire the window's matching command.
        EXPECT_EQ(rig.closeCommands, 0) << c.what;
    }
}

TEST(ShortcutRecorder, KeysReachTheWindowAgainOnceRecordingEnds) {
    struct Case {
        const char* what;
        // One way of ending a recording that is under way.
        std::function<void(RecorderRig&)> end;
    };
    const Case cases[] = {
        {"the button pressed again", [](RecorderRig& rig) { rig.pressButton(); }},
        {"Escape", [](RecorderRig& rig) { rig.press(Qt::Key_Escape); }},
        {"a shortcut taken", [](RecorderRig& rig) { rig.press(Qt::Key_L, ctrl); }},
        {"the recorder leaving the page", [](RecorderRig& rig) { rig.recorder->hide(); }},
    };
    for (const Case& c : cases) {
        RecorderRig rig;
        rig.pressButton();
        // A refused press first, so each way of ending is tried while a hint is shown.
        rig.press(Qt::Key_A);
        EXPECT_EQ(rig.recorder->hint(), "Add ⌘, ⌥ or ⌃") << c.what;
        c.end(rig);
        EXPECT_FALSE(rig.recorder->recording()) << c.what;
        EXPECT_FALSE(rig.recorder->monitoring()) << c.what;
        // Focus is put back on the field, since pressing the button may have taken it.
        rig.field->setFocus();
        rig.press(Qt::Key_B);
        rig.press(Qt::Key_W, cmd);
        // Only "b": the A pressed while recording never reached the field, and ⌘W now fires the
        // window command exactly once.
        EXPECT_EQ(rig.field->text(), "b") << c.what;
        EXPECT_EQ(rig.closeCommands, 1) << c.what;
    }
    // A recorder that goes while recording takes its monitor with it.
    RecorderRig rig;
    rig.pressButton();
    // Deleted while recording; the field must still get the next key, so the monitor has to go
    // with the recorder.
    delete rig.recorder;
    rig.press(Qt::Key_C);
    EXPECT_EQ(rig.field->text(), "c");
}

TEST(ShortcutRecorder, TheClearButtonShowsBesideASetShortcutAndClearsItOnce) {
    // Built with a combo already set, so the title shows it and the clear button is visible from
    // the start.
    RecorderRig rig(HotkeyCombo{49, 0x1800});
    EXPECT_EQ(rig.title(), "⌃⌥Space");
    VDIconButton* clear = rig.recorder->clearButton();
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->glyph(), GlyphName::close);
    EXPECT_EQ(clear->buttonSize(), 24);

    // Hidden while recording; a recording ended without an answer shows the set shortcut again.
    rig.pressButton();
    // Pressing the button to record hides the clear button.
    EXPECT_FALSE(clear->isVisible());
    rig.press(Qt::Key_Escape);
    // Escape ends without an answer, so the clear button and the old title come back and nothing
    // is handed over.
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(rig.title(), "⌃⌥Space");

    QTest::mouseClick(clear, Qt::LeftButton);
    // The click hands over std::nullopt exactly once, leaving no shortcut, so the button reads
    // "Record" again.
    EXPECT_EQ(rig.changes, std::vector<Result>{std::nullopt});
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(rig.title(), "Record");
    EXPECT_FALSE(rig.recorder->recording());
}

TEST(ShortcutRecorder, AsAScreenReaderMeetsIt) {
    RecorderRig rig(HotkeyCombo{40, 0x100});
    // The accessibility interfaces of both buttons, as a screen reader would query them.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(rig.recorder->button());
    QAccessibleInterface* clear = QAccessible::queryAccessibleInterface(rig.recorder->clearButton());
    ASSERT_TRUE(button && clear);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "⌘K");
    EXPECT_EQ(clear->role(), QAccessible::Button);
    EXPECT_EQ(clear->text(QAccessible::Name), "Clear shortcut");

    // Pressed through its action, the button starts recording and says so.
    ASSERT_TRUE(button->actionInterface());
    // Pressing through the accessible action, not the mouse.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Qt shows the press for a moment before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.recorder->recording(); }, 1000));
    EXPECT_EQ(button->text(QAccessible::Name), "Type shortcut…");
    // While recording, the hidden clear button is reported as invisible to assistive technology.
    EXPECT_TRUE(clear->state().invisible);
}

} // namespace
} // namespace tw::test
