#pragma once

#include <QWidget>
#include <vector>

namespace tw {

class AgentLink;
class PaneStack;
class VDButton;
class VDChoiceRows;
class VDGroup;
class VDRow;
class VDStatus;
class VDSwitchRow;

// The "keys" page: the agent's media-key handling on or off, what the play key does when nothing plays,
// a pause, and whether the agent has the Accessibility permission the keys need, with a way to ask.
class MediaKeysPane : public QWidget {
    Q_OBJECT
public:
    explicit MediaKeysPane(AgentLink& link, QWidget* parent = nullptr);

    VDSwitchRow* mediaKeysRow() const { return mediaKeys_; }
    VDGroup* idlePlayGroup() const { return idlePlayGroup_; }
    VDChoiceRows* idlePlayRows() const { return idlePlay_; }
    VDSwitchRow* pauseRow() const { return pause_; }
    VDRow* accessibilityRow() const { return accessibility_; }
    VDStatus* allowedStatus() const { return allowed_; }
    VDButton* openSettingsButton() const { return openSettings_; }

private:
    void refresh();
    // Which of Spotify and Music are installed, in that order.
    std::vector<bool> playersInstalled() const;
    VDChoiceRows* idlePlayRows(const std::vector<bool>& installed);

    AgentLink& link_;
    PaneStack* stack_;
    VDSwitchRow* mediaKeys_;
    VDGroup* idlePlayGroup_;
    VDChoiceRows* idlePlay_;
    // What `idlePlay_` was built for: rebuilt only when a player comes or goes.
    std::vector<bool> shownInstalled_;
    VDSwitchRow* pause_;
    VDRow* accessibility_;
    VDStatus* allowed_;
    VDButton* openSettings_;
};

} // namespace tw
