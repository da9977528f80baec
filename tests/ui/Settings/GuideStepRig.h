#pragma once

#include "HeadphonesRig.h"
#include "PaneRig.h"
#include "SettingsApp/DragTileController.h"
#include "SettingsApp/GuideStepContext.h"
#include "SettingsApp/GuideStepScreen.h"
#include "Verdel/VDButtonStyle.h"

#include <QCoreApplication>
#include <memory>

namespace tw::test {

// One of the guide's middle screens over the settings program's rig, in the guide window's 560 × 388,
// with the guide around it reduced to what a step reaches: a real drag tile, the Accessibility request
// flag, and next and back that count. Build the screen after preparing the store.
struct GuideStepRig : HeadphonesRig {
    SettingsFacilities guideFacilities = facilities();
    DragTileController tile{guideFacilities};
    bool accessRequested = false;
    int nexts = 0;
    int backs = 0;
    GuideStepContext context{
        guideFacilities,
        link,
        tile,
        accessRequested,
        [this] { ++nexts; },
        [this] { ++backs; },
        [this] {
            return new VDButton(QStringLiteral("Back"),
                                VDButtonStyle(VDButtonStyle::Variant::plain, VDButtonStyle::Size::sm, false),
                                [this] { context.back(); });
        }};
    std::unique_ptr<QWidget> screen;

    ~GuideStepRig() { destroy(); }

    // The screen the factory makes, shown at the window's size; the commands it sent while built are
    // cleared unless `keepCommands` (those before, the link's greeting among them, always are).
    template <typename Step> Step& build(QWidget* (*make)(GuideStepContext&), bool keepCommands = false) {
        destroy();
        link.reload();
        clearCommands();
        screen.reset(make(context));
        screen->resize(width, height);
        screen->show();
        QCoreApplication::processEvents();
        if (!keepCommands)
            clearCommands();
        auto* step = qobject_cast<Step*>(screen.get());
        EXPECT_TRUE(step);
        return *step;
    }

    // The screen is gone, as when the guide moves to another step.
    void destroy() {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    using HeadphonesRig::publish;
    // The agent writes a status key and announces it; the link re-reads at once.
    void publish(const std::string& key, PlistValue value) {
        store.set(key, std::move(value));
        HeadphonesRig::publish();
    }

    void installApp(const char* bundleID, const char* name) {
        world.workspace.install({bundleID, name, std::string("/Applications/") + name + ".app", std::nullopt,
                                 ActivationPolicy::regular});
    }

    std::vector<std::string> localNotifications() const {
        std::vector<std::string> out;
        for (const auto& posted : local.posted())
            out.push_back(posted.name + " " + posted.object);
        return out;
    }

    static constexpr int width = 560;
    static constexpr int height = 388;
};

// The titles of a step's actions, the guide's "Back" last.
inline QStringList actionTitles(const GuideStepScreen& step) {
    QStringList out;
    for (QWidget* action : step.stepActions())
        out << static_cast<QAbstractButton*>(action)->text();
    out << static_cast<QAbstractButton*>(step.backButton())->text();
    return out;
}

} // namespace tw::test
