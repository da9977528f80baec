#pragma once

#include "Platform/Sim/SimSystemSettings.h"

#include <QWidget>
#include <vector>

namespace tw {
class KitText;
class KitWrappedText;
class VDGroup;
class VDSwitch;
} // namespace tw

namespace tw::sim {

// System Settings on the simulated Mac's desktop, as the strip is its menu bar: a plain window titled
// "System Settings" that shows what the World's System Settings shows (its pane, named in the header, and
// that pane's list with each app's icon, name and switch) and is on screen exactly while the World says
// so. The user's flips and drops go to the World, which decides; the window then follows the World. It
// reports its real frame to the World whenever it moves or changes size, so the window list tells where
// it is. The Accessibility list takes a dropped file, copied, when it is the agent's bundle.
class SystemSettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* windowTitleText = "System Settings";

    explicit SystemSettingsWindow(SimSystemSettings& settings, QWidget* parent = nullptr);
    ~SystemSettingsWindow() override;

    // For tests: what shows.
    QString headerText() const;
    // The list of the pane shown (the drop target on the Accessibility pane).
    QWidget* list() const;
    // The switch of the row with this id (a bundle identifier, "bluetooth"); null when none shows.
    VDSwitch* switchFor(const std::string& id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class List;
    class Row;

    void follow();
    void rebuild(SimSystemSettings::Pane pane, const std::vector<SimSystemSettings::Entry>& entries);
    void place();
    void report();

    SimSystemSettings& settings_;
    SimSystemSettings::ObserverID observer_ = 0;
    KitText* header_ = nullptr;
    KitWrappedText* note_ = nullptr;
    VDGroup* group_ = nullptr;
    List* list_ = nullptr;
    std::vector<Row*> rows_;
    std::optional<SimSystemSettings::Pane> shownPane_;
    int activations_ = 0;
    // While the window changes itself to follow the World, its own events are not reported back.
    bool following_ = false;
    bool closing_ = false;
};

} // namespace tw::sim
