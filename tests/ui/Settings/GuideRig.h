#pragma once

#include "SettingsApp/GuideVisible.h"
#include "SettingsApp/GuideWindowController.h"
#include "SettingsApp/OnboardingView.h"
#include "SettingsRig.h"
#include "Verdel/Appearance.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw::test {

// Chooses whether motion is reduced for one test, and hands the choice back after it.
struct ReduceMotion {
    explicit ReduceMotion(bool on) { Appearance::shared().setReduceMotionSetting(on); }
    ~ReduceMotion() { Appearance::shared().setReduceMotionSetting(std::nullopt); }
};

// The guide window on the rig's simulated Mac, shown (which makes the guide's link), with the rig's own
// link's greeting cleared away. `finishes` counts the ends of the guide.
struct GuideRig {
    SettingsAppRig rig;
    int finishes = 0;
    std::unique_ptr<GuideWindowController> guide;

    explicit GuideRig(OnboardingStep initial = OnboardingStep::welcome) {
        rig.clearCommands();
        guide = std::make_unique<GuideWindowController>(rig.facilities(), initial, [this] { ++finishes; });
        // As the program's launch does.
        guide->window()->show();
        guide->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(guide->window());
        settle();
    }
    OnboardingView& view() const { return *guide->view(); }
    QWidget* window() const { return guide->window(); }

    // Lets deliveries and deferred deletions run, and any step change finish.
    void settle(double seconds = 0.5) {
        rig.clock.advance(seconds);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The agent writes a status key and announces it.
    void agentWrites(const std::string& key, PlistValue value) {
        rig.store.set(key, std::move(value));
        rig.postStatus();
        rig.clock.advance(0.01);
    }
    // The objects of every guideVisible posted so far.
    std::vector<std::string> visibility() const {
        std::vector<std::string> out;
        for (const auto& posted : rig.local.posted())
            if (posted.name == guideVisible)
                out.push_back(posted.object);
        return out;
    }
};

// The first control under `root` with this role and name that a screen reader finds shown; none
// otherwise.
inline QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                            const QString& name) {
    if (!root || root->state().invisible)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(root->child(i), role, name))
            return found;
    return nullptr;
}
inline QAccessibleInterface* findButton(QWidget* root, const QString& name) {
    return findAccessible(QAccessible::queryAccessibleInterface(root), QAccessible::Button, name);
}
// Presses a button as a screen reader does; false when there is no such button. Qt's own buttons answer
// with an animated click, which ends on a timer of the toolkit's: the press waits for its end.
inline bool press(QWidget* root, const QString& name) {
    QAccessibleInterface* button = findButton(root, name);
    if (!button || !button->actionInterface())
        return false;
    QPointer<QAbstractButton> widget = qobject_cast<QAbstractButton*>(button->object());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return QTest::qWaitFor([&] { return !widget || !widget->isDown(); });
}

} // namespace tw::test
