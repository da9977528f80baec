#pragma once

#include "SettingsApp/GuideStepScreen.h"

namespace tw {

class VDButton;
class VDSegmented;
class VDSwitchRow;

// The guide's third screen: "Keep music quality" with a live line on what the headphones play at now,
// and the microphone policy during calls, enabled while the switch is on.
class GuideQualityStep : public GuideStepScreen {
    Q_OBJECT
public:
    explicit GuideQualityStep(GuideStepContext& context);

    VDSwitchRow* qualityRow() const { return quality_; }
    // The "During calls" block around the control.
    QWidget* callModeBlock() const { return callBlock_; }
    VDSegmented* callModeControl() const { return callMode_; }
    VDButton* continueButton() const { return continue_; }

    // What the headphones play at now, from the link.
    QString liveQuality() const;

protected:
    void refresh() override;
    void changeEvent(QEvent* event) override;

private:
    VDSwitchRow* quality_;
    QWidget* callBlock_;
    VDSegmented* callMode_;
    VDButton* continue_;
};

} // namespace tw
