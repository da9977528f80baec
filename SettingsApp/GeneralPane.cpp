/*
 * Builds the general settings page from two switch rows and a guide button and keeps them in step
 * with the agent. Each switch reads its state through a getter lambda and writes through a setter.
 * refresh runs once at construction and again on every AgentLink::changed; it re-reads both
 * switches and swaps the login row's detail text.
 */
#include "SettingsApp/GeneralPane.h"

#include "SettingsApp/AgentLink.h"
#include "SettingsApp/PaneScaffolding.h"
#include "Shared/Settings.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"

#include <QVBoxLayout>

namespace tw {

GeneralPane::GeneralPane(AgentLink& link, QWidget* parent) : QWidget(parent), link_(link) {
    // The login item is the agent's: a flip only asks it, and the switch moves once the agent has changed
    // the item and republished its status.
    login_ = new VDSwitchRow(
        "Start at login", QString(loginDetail), GlyphName::power,
        [this] { return link_.launchAtLogin() || link_.loginNeedsApproval(); },
        [this](bool on) {
            link_.sendCommand("setLaunchAtLogin", {{"value", on}});
        });
    menuIcon_ = new VDSwitchRow(
        "Show in the menu bar",
        QString("Headphone icons stay either way. Open Tonwell from Applications to come back here."),
        GlyphName::eye, [this] { return !link_.settings().hideMenuIcon(); },
        [this](bool shown) {
            // Written straight into the shared settings, then handed to finishWrite, unlike the
            // login item, which goes to the agent.
            link_.settings().setHideMenuIcon(!shown);
            finishWrite(link_);
        });
    guide_ = new VDButton("Show Guide",
                          VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::xs, false),
                          [this] { link_.sendCommand("openGuide"); });

    auto* stack = new PaneStack;
    stack->add(new VDGroup({login_, new VDRule(0), menuIcon_}));
    stack->add(new VDGroup(
        {new VDRow(GlyphName::spark, "Welcome guide", QString("Walk through the setup again."), guide_)}));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);

    // Bound with this as the context, so the connection ends with the pane.
    connect(&link_, &AgentLink::changed, this, &GeneralPane::refresh);
    refresh();
}

void GeneralPane::refresh() {
    // The detail tells the user to approve in Login Items while approval is pending.
    login_->setDetail(link_.loginNeedsApproval() ? approvalDetail : loginDetail);
    login_->refresh();
    menuIcon_->refresh();
}

} // namespace tw
