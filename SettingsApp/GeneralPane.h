#pragma once

#include <QWidget>

namespace tw {

class AgentLink;
class VDButton;
class VDSwitchRow;

// The "general" page: starting at login (the agent's login item, shown as the agent publishes it and
// changed only by asking the agent), the agent's main menu-bar item (written here into the shared
// settings) and the way back into the welcome guide.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPane(AgentLink& link, QWidget* parent = nullptr);

    static constexpr const char* approvalDetail =
        "Waiting for your OK in System Settings \u203a General \u203a Login Items.";
    static constexpr const char* loginDetail = "So your headphones are always one click away.";

    VDSwitchRow* loginRow() const { return login_; }
    VDSwitchRow* menuIconRow() const { return menuIcon_; }
    VDButton* guideButton() const { return guide_; }

private:
    void refresh();

    AgentLink& link_;
    VDSwitchRow* login_;
    VDSwitchRow* menuIcon_;
    VDButton* guide_;
};

} // namespace tw
