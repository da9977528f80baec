/*
 * Tests Hotkeys, the shared registry that registers key combinations with the simulated hot-key
 * service and runs the matching action on the main queue after a press. HotkeysRig installs Log
 * and a fresh Hotkeys over a new World, and resets both in its destructor, so every test starts
 * from an empty registry. add() registers an action that appends its name to `ran`, and ids()
 * reads back the ids the service holds. The tests cover id numbering, logging and skipping of
 * refused combinations, when actions run, and what removeAll does to ids and pending presses.
 */
#include "Core/Hotkeys.h"
#include "Core/Log.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Modifier masks, combined with | to form a combo's modifiers.
constexpr std::uint32_t ctrl = HotkeyCombo::controlKey, opt = HotkeyCombo::optionKey,
                        cmd = HotkeyCombo::commandKey;

// A simulated Mac, a log to read and the shared registry installed over it.
struct HotkeysRig {
    sim::World world;
    sim::VirtualClock& clock = world.clock();
    sim::SimHotKeys& keys = world.hotKeys;
    sim::SimSystemLog systemLog;
    sim::SimBundle bundle;
    std::vector<std::string> ran;

    HotkeysRig() {
        Log::install(systemLog, bundle, clock, std::nullopt);
        Hotkeys::install(std::make_unique<Hotkeys>(world.hotKeys, world.textInput, world.unicodeText, clock));
    }
    // Teardown runs in reverse order of install, so Hotkeys is gone before the log it writes to.
    ~HotkeysRig() {
        Hotkeys::reset();
        Log::reset();
    }
    Hotkeys& hotkeys() { return Hotkeys::shared(); }
    void add(HotkeyCombo combo, std::string name) {
        // The action captures the rig, so the rig must outlive every press that can still run it.
        hotkeys().registerHotkey(combo, [this, name] { ran.push_back(name); });
    }
    std::vector<std::uint32_t> ids() const {
        std::vector<std::uint32_t> out;
        for (const auto& r : keys.registered())
            out.push_back(r.id.id);
        return out;
    }
};

TEST(Hotkeys, RegistersUnderTheSignatureWithGrowingIds) {
    HotkeysRig rig;
    rig.add({0, ctrl | cmd}, "a");
    rig.add({1, ctrl | cmd}, "s");
    auto registered = rig.keys.registered();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].id.signature, 0x544E574Cu); // "TNWL"
    EXPECT_EQ(registered[0].keyCode, 0u);
    EXPECT_EQ(registered[0].modifiers, ctrl | cmd);
    // Ids start at 1 and grow by one per registration, and all combos share a single installed
    // handler.
    EXPECT_EQ(rig.ids(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(rig.keys.handlersInstalled(), 1);
}

TEST(Hotkeys, ATakenCombinationIsLoggedAndSkipped) {
    HotkeysRig rig;
    // Combo 49 with control and option now belongs to another app, so registering it fails.
    rig.keys.takeByOtherApp(49, ctrl | opt);
    rig.add({0, cmd}, "first");
    rig.add({49, ctrl | opt}, "taken");
    // Registering the same combo twice in one process fails as well, and is logged the same way.
    rig.add({0, cmd}, "twice"); // the process holds it already
    rig.add({1, cmd}, "last");

    EXPECT_EQ(rig.systemLog.messages(),
              (std::vector<std::string>{"hotkey ⌃⌥Space is taken (-9878)", "hotkey ⌘A is taken (-9878)"}));
    // Ids 2 and 3 are used up by the refused ones.
    EXPECT_EQ(rig.ids(), (std::vector<std::uint32_t>{1, 4}));

    // press answers false for a combo the process does not hold, and the handler is not entered.
    EXPECT_FALSE(rig.keys.press(49, ctrl | opt));
    EXPECT_TRUE(rig.keys.press(0, cmd));
    EXPECT_TRUE(rig.keys.press(1, cmd));
    // Actions run only once the main queue gets time, which is why the clock is advanced.
    rig.clock.advance(0.1);
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"first", "last"}));
}

TEST(Hotkeys, ARefusalWithoutStatusStillLogsAndStoresNothing) {
    HotkeysRig rig;
    // The next registration answers status 0 without handing back a reference. Hotkeys still
    // treats it as refused: it logs the code and keeps nothing.
    rig.keys.failNextRegistration(0); // success without a reference
    rig.add({0, cmd}, "a");
    EXPECT_EQ(rig.systemLog.messages(), (std::vector<std::string>{"hotkey ⌘A is taken (0)"}));
    EXPECT_TRUE(rig.keys.registered().empty());
}

TEST(Hotkeys, APressRunsItsActionOnceOnTheMainQueueAfterTheHandler) {
    HotkeysRig rig;
    bool ranInHandler = false;
    int runs = 0;
    rig.hotkeys().registerHotkey({40, cmd | HotkeyCombo::shiftKey}, [&] {
        ++runs;
        // Records whether the action runs inside the hot-key handler. The expectation is that it
        // does not, because the handler only queues the action.
        ranInHandler = rig.keys.inHandler();
    });
    rig.keys.press(40, cmd | HotkeyCombo::shiftKey);
    EXPECT_EQ(runs, 0); // the event waits for the event loop
    rig.clock.advance(0.1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(ranInHandler);
    EXPECT_EQ(rig.keys.handlerResults(), (std::vector<OSStatus>{0}));
}

TEST(Hotkeys, PressesWithoutAnActionDoNothing) {
    HotkeysRig rig;
    rig.add({0, cmd}, "a");
    // An unreadable event still reaches the handler, which answers 0. The press with extra
    // modifiers is not delivered, so only one handler result exists.
    rig.keys.pressUnreadable();
    EXPECT_FALSE(rig.keys.press(0, cmd | opt)); // other modifiers: not ours
    rig.clock.advance(0.1);
    EXPECT_TRUE(rig.ran.empty());
    EXPECT_EQ(rig.keys.handlerResults(), (std::vector<OSStatus>{0}));
}

TEST(Hotkeys, RemoveAllUnregistersAndIdsKeepCounting) {
    HotkeysRig rig;
    rig.add({0, cmd}, "a");
    rig.add({1, cmd}, "s");
    rig.add({2, cmd}, "d");
    // This press queues id 1 before removeAll runs; the action is looked up only when the queued
    // event runs.
    rig.keys.press(0, cmd); // pressed just before the shortcuts are re-registered
    rig.hotkeys().removeAll();
    EXPECT_TRUE(rig.keys.registered().empty());

    rig.add({0, cmd}, "a again");
    rig.add({3, cmd}, "f");
    // Ids keep counting after removeAll: 4 and 5, not 1 and 2.
    EXPECT_EQ(rig.ids(), (std::vector<std::uint32_t>{4, 5}));
    EXPECT_EQ(rig.keys.handlersInstalled(), 1);

    // The old press carries id 1, which no longer has an action.
    rig.clock.advance(0.1);
    EXPECT_TRUE(rig.ran.empty());
    rig.keys.press(0, cmd);
    rig.clock.advance(0.1);
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"a again"}));
}

TEST(Hotkeys, AnActionMayReregisterEveryShortcut) {
    HotkeysRig rig;
    // The action tears down and re-registers every shortcut while it is running. The second press
    // must reach the new action, and "old" is recorded only once.
    rig.hotkeys().registerHotkey({0, cmd}, [&] {
        rig.hotkeys().removeAll();
        rig.add({0, cmd}, "new");
        rig.ran.push_back("old");
    });
    rig.keys.press(0, cmd);
    rig.clock.advance(0.1);
    rig.keys.press(0, cmd);
    rig.clock.advance(0.1);
    EXPECT_EQ(rig.ran, (std::vector<std::string>{"old", "new"}));
}

} // namespace
} // namespace tw
