#pragma once

#include "UI/PanelRow.h"

#include <QString>

class QMenu;

namespace tw {

class PanelModel;
class Services;
class VDIconButton;
class VDSwitch;

// The status panel's row for the media keys: the switch that lets the agent take play/pause, next and
// previous, a line that says where the keys go now, the way to the Accessibility permission the event tap
// needs, and the options menu (pause, and what play does while nothing plays). Made once and refreshed in
// place at every generation step of the model.
class MediaKeysRow : public PanelRow {
    Q_OBJECT
public:
    static constexpr const char* accessibilityPrivacyURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

    explicit MediaKeysRow(PanelModel& model, QWidget* parent = nullptr);

    // Shows the settings and the tap as they are now.
    void refresh();

    // The status line, from the settings and the tap as they are now.
    static QString statusLine(const Services& s);
    // Pause, then one item per idle-play choice; for a menu built fresh at each opening.
    static void fillOptions(QMenu& menu, Services& s);

    VDIconButton* optionsButton() const { return options_; }
    VDSwitch* enabledSwitch() const { return switch_; }
    // "Allow Accessibility…", shown while the keys are on and the tap waits for the permission.
    RowAction* allowAccessibility() const { return allow_; }

private:
    void switched(bool on);
    void openOptions();
    void requestAccessibility();

    PanelModel& model_;
    VDIconButton* options_;
    VDSwitch* switch_;
    RowAction* allow_;
};

} // namespace tw
