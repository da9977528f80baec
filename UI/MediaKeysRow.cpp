/*
 * Builds and refreshes the media keys row of the status panel. The constructor wires the switch's
 * clicks to switched() and the model's generation steps to refresh(), so the row redraws in place
 * from the settings and the key tap. statusLine() picks the text by checking, in order, the
 * enabled flag, the pause flag, the tap's state, the current target and the idle-play choice. The
 * options menu is built fresh at each opening through PanelMenu and fillOptions().
 * requestAccessibility() closes the panel before it shows the system prompt and the Accessibility
 * pane.
 */
#include "UI/MediaKeysRow.h"

#include "Core/MediaKeys/Players.h"
#include "Services/Services.h"
#include "UI/ActionItem.h"
#include "UI/PanelMenu.h"
#include "UI/PanelModel.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDSwitch.h"

#include <QMenu>

namespace tw {

namespace {

// ▶︎, ⏭︎ and ⏮︎ in their text presentation.
const QString kPlay = QStringLiteral("\u25B6\uFE0E");
const QString kNext = QStringLiteral("\u23ED\uFE0E");
const QString kPrevious = QStringLiteral("\u23EE\uFE0E");

// The title comes as a string_view, so it is converted by pointer and length rather than as a
// null-terminated string.
QString titleOf(IdlePlayAction action) {
    const std::string_view title = action.title();
    return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

// "Ask Me" and "Do Nothing" need no player.
bool isInstalled(IdlePlayAction action) {
    // Spotify and Music are looked up by their bundle identifiers; every other choice falls
    // through to true.
    switch (IdlePlayAction::Case(action)) {
    case IdlePlayAction::spotify:
        return Players::isInstalled("com.spotify.client");
    case IdlePlayAction::music:
        return Players::isInstalled("com.apple.Music");
    case IdlePlayAction::ask:
    case IdlePlayAction::nothing:
        break;
    }
    return true;
}

} // namespace

// The disc and the switch start off; the refresh() at the end of the constructor sets their real
// state.
MediaKeysRow::MediaKeysRow(PanelModel& model, QWidget* parent)
    : PanelRow(GlyphName::playpause, "Media keys", std::nullopt, false, false, {}, nullptr, parent),
      model_(model),
      options_(new VDIconButton(GlyphName::dots, "Media key options", 24, [this] { openOptions(); })),
      switch_(new VDSwitch("Media keys", false)),
      allow_(new RowAction("Allow Accessibility…", [this] { requestAccessibility(); })) {
    setObjectName("mediaKeys");
    addTrailing(options_);
    addTrailing(switch_);
    setBelow(allow_);
    // Only the user's flips write the setting; a refresh sets the switch without announcing anything.
    connect(switch_, &QAbstractButton::clicked, this, &MediaKeysRow::switched);
    connect(&model_, &PanelModel::generationChanged, this, &MediaKeysRow::refresh);
    refresh();
}

// The first check that matches decides the text. For example: enabled, not paused, tap running, no
// current target and idle play set to ask gives "Nothing playing: ▶︎ asks what to open".
QString MediaKeysRow::statusLine(const Services& s) {
    const Settings& settings = s.machine.settings;
    if (!settings.mediaKeysEnabled())
        return kPlay + ", " + kNext + " and " + kPrevious + " go where macOS sends them";
    if (settings.mediaKeysPaused())
        return "Paused: macOS handles the keys";
    switch (MediaKeyTap::State::Case(s.mediaKeys.state())) {
    case MediaKeyTap::State::off:
        return "Starting…";
    case MediaKeyTap::State::needsAccessibility:
        return "Needs Accessibility to read the keys";
    case MediaKeyTap::State::running:
        break;
    }
    if (const auto target = s.mediaKeys.currentTarget())
        return "Controls " +
               QString::fromStdString(AppVolumeController::displayName(s.machine.workspace, *target));
    const IdlePlayAction idle = settings.idlePlay();
    switch (IdlePlayAction::Case(idle)) {
    case IdlePlayAction::spotify:
    case IdlePlayAction::music:
        return "Nothing playing: " + kPlay + " will " + titleOf(idle).toLower();
    case IdlePlayAction::ask:
        return "Nothing playing: " + kPlay + " asks what to open";
    case IdlePlayAction::nothing:
        break;
    }
    return "Nothing playing: " + kPlay + " does nothing";
}

void MediaKeysRow::fillOptions(QMenu& menu, Services& s) {
    Settings& settings = s.machine.settings;
    // The pause item can be chosen only while the media keys are enabled; it is checked while the
    // pause flag is set.
    menu.addAction(new ActionItem(
        "Pause Media Keys", settings.mediaKeysPaused() ? Qt::Checked : Qt::Unchecked,
        settings.mediaKeysEnabled(), QString(),
        // The flag as stored when chosen, not as the menu showed it.
        [&settings] { settings.setMediaKeysPaused(!settings.mediaKeysPaused()); }, &menu));
    menu.addSeparator();
    menu.addSection("When Nothing Is Playing, " + kPlay);
    const IdlePlayAction chosen = settings.idlePlay();
    // The stored choice is checked. A choice whose player is missing is disabled and gets " (not
    // installed)" after its title.
    for (const IdlePlayAction action : IdlePlayAction::allCases) {
        const bool installed = isInstalled(action);
        menu.addAction(new ActionItem(
            titleOf(action) + (installed ? QString() : QString(" (not installed)")),
            action == chosen ? Qt::Checked : Qt::Unchecked, installed, QString(),
            [&settings, action] { settings.setIdlePlay(action); }, &menu));
    }
}

void MediaKeysRow::refresh() {
    const Services& s = model_.s;
    const Settings& settings = s.machine.settings;
    const bool enabled = settings.mediaKeysEnabled();
    setDetail(statusLine(s));
    // The disc shows whether the keys are taken now: enabled and paused leaves the switch on but
    // the disc off.
    setOn(enabled && !settings.mediaKeysPaused());
    // The pause flag does not move the switch.
    switch_->setOn(enabled);
    // The button shows only while the keys are enabled and the tap waits for the permission.
    allow_->setVisible(enabled && s.mediaKeys.state() == MediaKeyTap::State::needsAccessibility);
}

// Writes the setting, then prompts for trust only when turning on without it. The refresh()
// redraws the row at once instead of waiting for the next generation step.
void MediaKeysRow::switched(bool on) {
    const Machine& m = model_.s.machine;
    m.settings.setMediaKeysEnabled(on);
    // The tap follows the setting by itself; the system only offers the way to the permission.
    if (on && !m.accessibility.isProcessTrusted())
        m.accessibility.isProcessTrustedWithPrompt();
    refresh();
}

// The menu comes from PanelMenu::make(), which sets it to delete itself when it closes.
void MediaKeysRow::openOptions() {
    QMenu* menu = PanelMenu::make();
    fillOptions(*menu, model_.s);
    PanelMenu::popUpAtMouse(menu);
}

void MediaKeysRow::requestAccessibility() {
    const Machine& m = model_.s.machine;
    model_.close();
    m.accessibility.isProcessTrustedWithPrompt();
    m.workspace.openURL(accessibilityPrivacyURL);
}

} // namespace tw
