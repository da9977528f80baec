#pragma once

#include <QObject>
#include <functional>
#include <optional>

namespace tw {

class Services;

// What the panel offers of the software updater, while there is one.
struct PanelUpdater {
    // A check for updates that the user asked for.
    std::function<void()> checkForUpdates;
    // Whether the updater downloads and installs updates by itself, and the setting that changes it.
    std::function<bool()> automaticallyDownloadsUpdates;
    std::function<void(bool)> setInstallsAutomatically;
};

// What every view of the status panel observes: the agent's services, a redraw counter and the four
// actions the status item's controller installs. Each step of `generation` redraws the whole panel from
// the services' current state; until the controller installs them, the actions do nothing.
class PanelModel : public QObject {
    Q_OBJECT
public:
    explicit PanelModel(Services& services, QObject* parent = nullptr);

    Services& s;

    int generation() const { return generation_; }
    void setGeneration(int generation);
    // One redraw of the panel.
    void bump() { setGeneration(generation_ + 1); }

    std::function<void()> close = [] {};
    std::function<void()> openSettings = [] {};
    std::function<void()> openGuide = [] {};
    std::function<void()> hideIcon = [] {};

    // What the footer opens of the agent's other windows, installed where the agent is put together.
    std::function<void()> showAbout = [] {};
    std::function<void()> showReport = [] {};
    // Ends the agent at once.
    std::function<void()> quit;
    // The updater's part of the panel; none while there is no updater.
    std::optional<PanelUpdater> updater;

signals:
    void generationChanged(int generation);

private:
    int generation_ = 0;
};

} // namespace tw
