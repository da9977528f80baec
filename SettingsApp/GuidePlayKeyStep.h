#pragma once

#include "Platform/Dispatch.h"
#include "SettingsApp/GuideStepScreen.h"

#include <vector>

namespace tw {

class VDButton;
class VDRow;
class VDSegmented;
class VDStatus;

// The guide's fourth screen: what the play key opens when nothing plays, and Accessibility for the
// agent. Asking for it hides the guide, has the agent open System Settings and shows the drag tile a
// moment later. Entering the screen fills in two defaults.
class GuidePlayKeyStep : public GuideStepScreen {
    Q_OBJECT
public:
    explicit GuidePlayKeyStep(GuideStepContext& context);
    ~GuidePlayKeyStep() override;

    static constexpr const char* spotify = "com.spotify.client";
    static constexpr const char* music = "com.apple.Music";
    // How long after the request the drag tile appears, once System Settings has had time to open.
    static constexpr double tileDelay = 0.8;

    VDSegmented* idlePlayControl() const { return idlePlay_; }
    VDRow* accessibilityRow() const { return accessibility_; }
    VDStatus* accessibilityStatus() const { return status_; }
    // "Turn On Media Keys" or "Open Again"; none once Accessibility is granted.
    VDButton* requestButton() const { return request_; }
    // "Skip" before the grant, "Continue" after.
    VDButton* forwardButton() const { return forward_; }

    // Asks for Accessibility: media keys on, the guide out of the way, the agent's request, the tile.
    // When the write's re-read finds access granted already, it stops after the write.
    void requestAccess();

protected:
    void refresh() override;
    void leaving() override;

private:
    // What decides the rows and actions: the players installed, the grant and whether it was asked for.
    struct Shape {
        bool spotify;
        bool music;
        bool granted;
        bool requested;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() const;
    void appear();
    void rebuild(const Shape& shape);
    // Drops the tile's showing still to come.
    void cancelTile();

    std::optional<Shape> shape_;
    // Accessibility as this screen last saw it.
    bool granted_ = false;
    VDSegmented* idlePlay_ = nullptr;
    VDRow* accessibility_ = nullptr;
    VDStatus* status_ = nullptr;
    VDButton* request_ = nullptr;
    VDButton* forward_ = nullptr;
    std::vector<CancellableRef> tile_;
};

} // namespace tw
