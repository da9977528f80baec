#pragma once

#include "SettingsApp/AgentLink.h"

#include <functional>

class QWidget;

namespace tw {

class DragTileController;

// What the guide's three middle steps share with the guide around them. Owned by the guide view, which
// outlives every step screen it builds.
struct GuideStepContext {
    SettingsFacilities facilities;
    // The guide's own link to the agent.
    AgentLink& link;
    DragTileController& dragTile;
    // Set when the user asks for Accessibility on the play-key step; never set back.
    bool& accessRequested;
    // One step forward or back.
    std::function<void()> next;
    std::function<void()> back;
    // A new "Back" button (plain, small, no arrow) that calls `back`, for the end of a step's actions.
    std::function<QWidget*()> backButton;
};

// The three middle screens, built anew on each entry to their step. Each is a kit step screen in the
// guide's middle-step frame and follows the link while it is shown.
QWidget* makeHeadphonesStep(GuideStepContext& context);
QWidget* makeQualityStep(GuideStepContext& context);
// Runs the step's appear action (the defaults it fills in) as it is built.
QWidget* makePlayKeyStep(GuideStepContext& context);

} // namespace tw
