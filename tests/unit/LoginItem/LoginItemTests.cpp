/*
 * Checks LoginItem's functions against the SimLoginItem of a sim::World. isEnabled and
 * needsApproval read the item's status. set makes one register or unregister call, logs any
 * failure through Log and may open the system settings. LoginItemRig installs Log with no home
 * folder, so failures land only in its SimSystemLog, and it resets Log when destroyed. Each case
 * builds a fresh rig, keeping status, calls and log apart.
 */
#include "Core/Log.h"
#include "Core/LoginItem.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Status = LoginItemStatus;
using sim::SimLoginItem;

struct LoginItemRig {
    sim::World world;
    // A reference into world, so world must stay declared first to be built before it.
    SimLoginItem& item = world.loginItem;
    sim::SimSystemLog systemLog;
    sim::SimBundle bundle;

    LoginItemRig() { Log::install(systemLog, bundle, world.clock(), std::nullopt); }
    ~LoginItemRig() { Log::reset(); }
};

// Only enabled reads as enabled and only requiresApproval as needing approval; notFound and
// notRegistered are neither.
TEST(LoginItem, AnswersFollowTheSystemStatus) {
    struct Case {
        Status status;
        bool enabled;
        bool approval;
    };
    const Case cases[] = {
        {Status::notRegistered, false, false},
        {Status::enabled, true, false},
        {Status::requiresApproval, false, true},
        {Status::notFound, false, false},
    };
    for (const auto& c : cases) {
        LoginItemRig rig;
        rig.item.setStatus(c.status);
        EXPECT_EQ(LoginItem::isEnabled(rig.item), c.enabled) << int(c.status);
        EXPECT_EQ(LoginItem::needsApproval(rig.item), c.approval) << int(c.status);
    }
}

TEST(LoginItem, SetLogsFailuresAndOpensSettingsOnlyWhenApprovalIsPending) {
    struct Case {
        const char* what;
        Status before;
        std::function<void(SimLoginItem&)> setUp;
        bool wanted;
        Status after;
        std::vector<std::string> log;
        int settingsOpened;
    };
    // Across this table the settings open exactly when enabling was asked for and the status
    // afterwards is requiresApproval; each failure is logged as 'launch at login change failed: '
    // followed by the error text.
    const Case cases[] = {
        {"on: enabled", Status::notRegistered, [](auto&) {}, true, Status::enabled, {}, 0},
        {"on: waits for approval",
         Status::notRegistered,
         [](auto& i) { i.requireApproval(); },
         true,
         Status::requiresApproval,
         {},
         1},
        {"on: waits for approval and reports an error",
         Status::notRegistered,
         [](auto& i) { i.requireApproval(true, true); },
         true,
         Status::requiresApproval,
         {"launch at login change failed: Operation not permitted"},
         1},
        {"on: still waiting from before, the call fails",
         Status::requiresApproval,
         [](auto& i) { i.failNext("The operation couldn’t be completed."); },
         true,
         Status::requiresApproval,
         {"launch at login change failed: The operation couldn’t be completed."},
         1},
        {"on: the app is not found",
         Status::notFound,
         [](auto&) {},
         true,
         Status::notFound,
         {"launch at login change failed: No such file or directory"},
         0},
        {"off: enabled", Status::enabled, [](auto&) {}, false, Status::notRegistered, {}, 0},
        {"off: not registered",
         Status::notRegistered,
         [](auto&) {},
         false,
         Status::notRegistered,
         {"launch at login change failed: Invalid argument"},
         0},
        {"off: while approval is pending opens nothing",
         Status::requiresApproval,
         [](auto& i) { i.failNext("Operation not permitted"); },
         false,
         Status::requiresApproval,
         {"launch at login change failed: Operation not permitted"},
         0},
    };
    for (const auto& c : cases) {
        LoginItemRig rig;
        rig.item.setStatus(c.before);
        c.setUp(rig.item);
        LoginItem::set(rig.item, c.wanted);
        EXPECT_EQ(rig.item.status(), c.after) << c.what;
        EXPECT_EQ(rig.systemLog.messages(), c.log) << c.what;
        EXPECT_EQ(rig.item.settingsOpened(), c.settingsOpened) << c.what;
        // The one call is made even when it fails or changes nothing, as in 'off: not registered'.
        ASSERT_EQ(rig.item.calls().size(), 1u) << c.what;
        EXPECT_EQ(rig.item.calls()[0],
                  c.wanted ? SimLoginItem::Call::registerItem : SimLoginItem::Call::unregisterItem)
            << c.what;
    }
}

TEST(LoginItem, AnApprovedItemReadsAsEnabled) {
    LoginItemRig rig;
    // With approval required the enable waits, and approve() alone then turns the status to
    // enabled, with no second set.
    rig.item.requireApproval();
    LoginItem::set(rig.item, true);
    EXPECT_FALSE(LoginItem::isEnabled(rig.item));
    EXPECT_TRUE(LoginItem::needsApproval(rig.item));

    rig.item.approve();
    EXPECT_TRUE(LoginItem::isEnabled(rig.item));
    EXPECT_FALSE(LoginItem::needsApproval(rig.item));
}

// The system's record changes (a registration, the user's approval or refusal in System Settings): each
// observer hears of it on the main queue after the call that changed it, once per change, and no more once
// its token is gone.
TEST(LoginItem, ObserversHearOfEachChangeOnTheMainQueueAfterIt) {
    LoginItemRig rig;
    int heard = 0;
    // The token keeps the observer; notices go through the main queue, so none arrive until the
    // clock runs it.
    auto token = rig.item.observeStatusChanges([&] { ++heard; });
    rig.item.requireApproval();
    LoginItem::set(rig.item, true);
    EXPECT_EQ(heard, 0);
    // Advancing by zero is enough to deliver the queued notice.
    rig.world.clock().advance(0);
    EXPECT_EQ(heard, 1);

    rig.item.approve();
    rig.world.clock().advance(0);
    EXPECT_EQ(rig.item.status(), Status::enabled);
    EXPECT_EQ(heard, 2);

    LoginItem::set(rig.item, true); // already enabled: no change
    rig.world.clock().advance(0);
    EXPECT_EQ(heard, 2);

    rig.item.disallow();
    // The token is dropped after the change but before delivery, so the notice for disallow is not
    // heard and no observer remains.
    token.reset();
    rig.world.clock().advance(0);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(rig.item.observerCount(), 0u);
}

} // namespace
} // namespace tw
