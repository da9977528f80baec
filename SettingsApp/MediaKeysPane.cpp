/*
 * Builds the media-keys page as a stack of groups and refreshes it at every change the agent link
 * reports. Switch rows read and write the settings through the link. The idle-play choices depend
 * on which of the two players are installed, and they are rebuilt as a new group only when that
 * pair of flags changes. While media keys are off, the idle-play choices and the pause row are
 * disabled, and the Accessibility row shows either a status or a button, by permission.
 */
#include "SettingsApp/MediaKeysPane.h"

#include "SettingsApp/AgentLink.h"
#include "SettingsApp/PaneScaffolding.h"
#include "Shared/Settings.h"
#include "Verdel/FocusRing.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDChoiceRows.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDStatus.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tw {

namespace {

constexpr const char* spotify = "com.spotify.client";
constexpr const char* music = "com.apple.Music";

// The row's detail for the permission state, used both when the row is built and at each refresh.
QString accessibilityDetail(bool allowed) {
    return allowed ? "Lets Tonwell read the media keys." : "Needed for media keys.";
}

} // namespace

MediaKeysPane::MediaKeysPane(AgentLink& link, QWidget* parent) : QWidget(parent), link_(link) {
    mediaKeys_ = new VDSwitchRow(
        "Send media keys to your player",
        QString(
            "\u25B6\uFE0E, \u23ED\uFE0E and \u23EE\uFE0E go to the app that played last. Spotify and Music "
            "directly; other players, like a video in your browser, through macOS."),
        GlyphName::playpause, [this] { return link_.settings().mediaKeysEnabled(); },
        [this](bool on) {
            // The setting is saved whatever the permission; the permission is asked for only on
            // switching on.
            link_.settings().setMediaKeysEnabled(on);
            finishWrite(link_);
            // The keys need the permission: ask for it as they are switched on without it.
            if (on && !link_.accessibility())
                link_.sendCommand("requestAccessibility");
        });

    // Remembered so that refresh can tell when a player is installed or removed.
    shownInstalled_ = playersInstalled();
    idlePlay_ = idlePlayRows(shownInstalled_);
    idlePlayGroup_ = new VDGroup({idlePlay_});

    const auto paused = setting(link_, &Settings::mediaKeysPaused, &Settings::setMediaKeysPaused);
    pause_ = new VDSwitchRow("Pause for now", QString("Let macOS handle the keys until you switch this off."),
                             std::nullopt, paused.get, paused.set);

    // The trailing end shows either the allowed status or the button that asks for the permission.
    auto* trailing = new QWidget;
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    allowed_ = new VDStatus(VDStatus::Kind::allowed, std::nullopt);
    // The status and the button share the trailing end, and refresh shows exactly one of them.
    openSettings_ =
        new VDButton("Open System Settings",
                     VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::xs, false),
                     [this] { link_.sendCommand("requestAccessibility"); });
    trailingLayout->addWidget(allowed_);
    trailingLayout->addWidget(openSettings_);
    // Starts with the not-allowed detail; the refresh at the end of the constructor corrects it.
    accessibility_ = new VDRow(GlyphName::key, "Accessibility", accessibilityDetail(false), trailing);

    stack_ = new PaneStack;
    stack_->add(new VDGroup({mediaKeys_}));
    stack_->add(new GroupLabel("When nothing is playing, \u25B6\uFE0E"));
    stack_->add(idlePlayGroup_);
    stack_->add(new VDGroup({pause_, new VDRule(0), accessibility_}));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    connect(&link_, &AgentLink::changed, this, &MediaKeysPane::refresh);
    refresh();
}

std::vector<bool> MediaKeysPane::playersInstalled() const {
    // Index 0 is the first player's id and index 1 the second's; idlePlayRows reads them by those
    // indices.
    return {link_.isInstalled(spotify), link_.isInstalled(music)};
}

VDChoiceRows* MediaKeysPane::idlePlayRows(const std::vector<bool>& installed) {
    const auto player = [](bool isInstalled) {
        // An installed player gets no detail, and a missing one gets "Not installed"; the same
        // flag also goes to the option.
        return isInstalled ? std::nullopt : std::optional<QString>("Not installed");
    };
    return new VDChoiceRows(
        setting(link_, &Settings::idlePlay, &Settings::setIdlePlay),
        std::vector<VDChoiceOption<IdlePlayAction>>{
            {IdlePlayAction::ask, "Ask me", QString("Once; Tonwell remembers your answer"), true},
            {IdlePlayAction::spotify, "Open Spotify and play", player(installed[0]), installed[0]},
            {IdlePlayAction::music, "Open Music and play", player(installed[1]), installed[1]},
            {IdlePlayAction::nothing, "Do nothing", QString("Music never pops up"), true},
        });
}

void MediaKeysPane::refresh() {
    const KeyboardHold hold(stack_);
    const bool enabled = link_.settings().mediaKeysEnabled();
    mediaKeys_->refresh();

    auto installed = playersInstalled();
    // The vectors compare element by element. For example, {true, false} against {true, true}
    // after the second player is installed swaps in a new group.
    if (installed != shownInstalled_) {
        auto* rows = idlePlayRows(installed);
        auto* group = new VDGroup({rows});
        // The new group takes the old one's place in the stack, and the pointers follow so later
        // refreshes use the new rows.
        stack_->replace(idlePlayGroup_, group);
        idlePlayGroup_ = group;
        idlePlay_ = rows;
        shownInstalled_ = std::move(installed);
    }
    idlePlay_->refresh();
    // Disabled, not hidden, while the keys are off, so the choices keep their values.
    idlePlayGroup_->setEnabled(enabled);
    pause_->refresh();
    pause_->setEnabled(enabled);

    const bool allowed = link_.accessibility();
    accessibility_->setDetail(accessibilityDetail(allowed));
    allowed_->setVisible(allowed);
    openSettings_->setVisible(!allowed);
}

} // namespace tw
