#pragma once

#include "Core/Input/InputPinner.h"
#include "UI/PanelRow.h"

#include <QLocale>
#include <optional>

class QMenu;

namespace tw {

class AudioHardware;
class PanelModel;
class VDIconButton;
class VDSwitch;

// "Keep music quality": the master switch, what the input pinner does and the Bluetooth output's sample
// rate, a button that allows the headphone microphone for now or ends that exception, "Try Again" while
// another app fights over the input, and the menu of microphones and call behaviour.
class MusicQualityRow : public PanelRow {
    Q_OBJECT
public:
    explicit MusicQualityRow(PanelModel& model, QWidget* parent = nullptr);

    // Redraws from the settings, the pinner and the audio devices.
    void refresh();

    // The row's status text: the pinner's state, then the Bluetooth output's sample rate when it can be read.
    static QString statusLine(const InputPinner::Status& status);
    // "<name>: 44.1 kHz, full quality" for a readable Bluetooth default output; none otherwise.
    static std::optional<QString> outputLine(AudioHardware& hw, const QLocale& locale);
    // The rate in kHz with at most one fraction digit, in the locale's digits and marks.
    static QString kilohertz(double hertz, const QLocale& locale);

    VDSwitch* qualitySwitch() const { return switch_; }
    VDIconButton* optionsButton() const { return options_; }
    RowAction* tryAgainAction() const { return tryAgain_; }
    RowAction* overrideAction() const { return override_; }
    RowActions* actions() const { return actions_; }

    // Microphones, then the behaviour during calls.
    void fillOptionsMenu(QMenu& menu);

private:
    // Gives the pinner an order: the override (when one is named), a fresh policy, an evaluation.
    void repin(std::optional<InputPinner::Override> override);
    void optionsMenu();

    PanelModel& model_;
    VDIconButton* options_;
    VDSwitch* switch_;
    RowAction* tryAgain_;
    RowAction* override_;
    RowActions* actions_;
};

} // namespace tw
