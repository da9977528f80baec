#include "UI/MediaKeysRow.h"

#include "App/Services.h"
#include "Core/MediaKeys/Players.h"
#include "UI/ActionItem.h"

#include <QMenu>

namespace tw {

namespace {

// ▶︎, ⏭︎ and ⏮︎ in their text presentation.
const QString kPlay = QStringLiteral("\u25B6\uFE0E");
const QString kNext = QStringLiteral("\u23ED\uFE0E");
const QString kPrevious = QStringLiteral("\u23EE\uFE0E");

QString titleOf(IdlePlayAction action) {
    static const char* titles[] = {"Ask Me", "Open Spotify", "Open Music", "Do Nothing"};
    return QString::fromUtf8(titles[static_cast<int>(IdlePlayAction::Case(action))]);
}

// "Ask Me" and "Do Nothing" need no player.
bool isInstalled(IdlePlayAction action) {
    switch (IdlePlayAction::Case(action)) {
    case IdlePlayAction::spotify:
        return Players::isInstalled("com.spotify.client");
    case IdlePlayAction::music:
        return Players::isInstalled("com.apple.Music");
    case IdlePlayAction::ask:
    case IdlePlayAction::nothing:
        return true;
    }
    return true;
}

} // namespace

QString MediaKeysRow::detail(const Services& s) {
    const Settings& settings = s.machine.settings;
    if (!settings.mediaKeysEnabled())
        return kPlay + QStringLiteral(", ") + kNext + QStringLiteral(" and ") + kPrevious +
               QStringLiteral(" go where macOS sends them");
    if (settings.mediaKeysPaused())
        return QStringLiteral("Paused: macOS handles the keys");
    switch (MediaKeyTap::State::Case(s.mediaKeys.state())) {
    case MediaKeyTap::State::off:
        return QStringLiteral("Starting…");
    case MediaKeyTap::State::needsAccessibility:
        return QStringLiteral("Needs Accessibility to read the keys");
    case MediaKeyTap::State::running:
        break;
    }
    if (auto target = s.mediaKeys.currentTarget())
        return QStringLiteral("Controls ") +
               QString::fromStdString(AppVolumeController::displayName(s.machine.workspace, *target));
    const auto idle = settings.idlePlay();
    switch (IdlePlayAction::Case(idle)) {
    case IdlePlayAction::spotify:
    case IdlePlayAction::music:
        return QStringLiteral("Nothing playing: ") + kPlay + QStringLiteral(" will ") +
               titleOf(idle).toLower();
    case IdlePlayAction::ask:
        return QStringLiteral("Nothing playing: ") + kPlay + QStringLiteral(" asks what to open");
    case IdlePlayAction::nothing:
        return QStringLiteral("Nothing playing: ") + kPlay + QStringLiteral(" does nothing");
    }
    return {};
}

void MediaKeysRow::fillOptions(QMenu& menu, Services& s) {
    Settings& settings = s.machine.settings;
    applyMenuLook(menu);
    menu.addAction(new ActionItem(
        QStringLiteral("Pause Media Keys"), settings.mediaKeysPaused() ? Qt::Checked : Qt::Unchecked,
        settings.mediaKeysEnabled(), QString(),
        // The flag as stored when chosen, not as the menu showed it.
        [&settings] { settings.setMediaKeysPaused(!settings.mediaKeysPaused()); }, &menu));
    menu.addSeparator();
    menu.addSection(QStringLiteral("When Nothing Is Playing, ") + kPlay);
    const auto chosen = settings.idlePlay();
    for (IdlePlayAction action : IdlePlayAction::allCases) {
        const bool installed = isInstalled(action);
        menu.addAction(new ActionItem(
            titleOf(action) + (installed ? QString() : QStringLiteral(" (not installed)")),
            action == chosen ? Qt::Checked : Qt::Unchecked, installed, QString(),
            [&settings, action] { settings.setIdlePlay(action); }, &menu));
    }
}

} // namespace tw
