/*
 * Builds the quality step: a switch row bound to the pin-input setting, whose detail is a live
 * reading of the current output, and a call-mode control wrapped in a labelled block, followed by
 * Continue. The base class calls refresh on every link change, and a locale change calls it here
 * too. Each refresh re-reads the switch, rewrites the live line and enables the call block only
 * while pin input is on.
 */
#include "SettingsApp/GuideQualityStep.h"

#include "SettingsApp/AudioPane.h"
#include "SettingsApp/PaneScaffolding.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSegmented.h"

#include <QEvent>
#include <QVBoxLayout>

namespace tw {

GuideQualityStep::GuideQualityStep(GuideStepContext& context)
    : GuideStepScreen(
          context, OnboardingStep::quality, QStringLiteral("Music stays full quality"),
          QStringLiteral("When an app opens the headphone mic, macOS drops your headphones to call "
                         "quality. Tonwell keeps your Mac's own mic as the input.")) {
    // The row reads the setting through get and writes it through set, both bound to this screen's
    // link.
    const auto pinInput = setting(link_, &Settings::pinInput, &Settings::setPinInput);
    quality_ = new VDSwitchRow(QStringLiteral("Keep music quality"), liveQuality(), GlyphName::note,
                               pinInput.get, pinInput.set);
    callMode_ = new VDSegmented(QStringLiteral("During calls"),
                                setting(link_, &Settings::callMode, &Settings::setCallMode),
                                std::vector<std::pair<CallModeOption, QString>>{
                                    {CallModeOption::auto_, QStringLiteral("Auto")},
                                    {CallModeOption::alwaysHeadphoneMic, QStringLiteral("Headphone mic")},
                                    {CallModeOption::alwaysPinned, QStringLiteral("Never")},
                                });
    callBlock_ = labelledControl(QStringLiteral("During calls"), callMode_);
    setRows({quality_, new VDRule(0), callBlock_});

    continue_ = new VDButton(QStringLiteral("Continue"),
                             VDButtonStyle(VDButtonStyle::Variant::primary, VDButtonStyle::Size::sm, true),
                             [this] { goNext(); });
    setActions({continue_});
    // Run once here so the live line and the call block's enabled state are right before the link
    // first announces a change.
    refresh();
}

QString GuideQualityStep::liveQuality() const {
    // Checked first, so the missing-mic message wins even while Bluetooth headphones are
    // connected.
    if (!link_.builtInMic() && link_.otherMics().empty())
        return QStringLiteral("This Mac has no mic of its own. Connect one and pick it in Settings.");
    const auto& output = link_.output();
    // No output, or one that is not Bluetooth, only gets the hint to connect.
    if (!output || !output->isBluetooth)
        return QStringLiteral("Connect your headphones to see it live.");
    const QString line = "Now: " + QString::fromStdString(output->name) + " at " + kilohertz(output->rate);
    // 44 100 Hz itself is full quality.
    if (output->rate >= 44100)
        return line + " kHz, full quality.";
    // For example, a rate of 16000 is below 44100 and reads as call quality, and " (in a call)" is
    // added only while the link reports a call.
    return line + " kHz, call quality" + (link_.inCall() ? " (in a call)" : "") + ".";
}

void GuideQualityStep::refresh() {
    quality_->refresh();
    quality_->setDetail(liveQuality());
    // Read from the store each time: the block stays in sight with its last choice, only disabled.
    callBlock_->setEnabled(link_.settings().pinInput());
    callMode_->update();
}

void GuideQualityStep::changeEvent(QEvent* event) {
    // The number format follows the user's locale when it changes.
    if (event->type() == QEvent::LocaleChange)
        refresh();
    // Passed on so the base class still handles every change event, the locale one included.
    GuideStepScreen::changeEvent(event);
}

} // namespace tw
