/*
 * Builds the audio page from switch and choice rows bound to shared settings through `setting`,
 * then keeps it in step with the agent link: every `changed()` and every locale change runs
 * `refresh()`. That refreshes the rows, rebuilds the microphone rows when the offered microphones
 * differ, enables the microphone and call groups only while input pinning is on, and rewrites the
 * status note from the current output.
 */
#include "SettingsApp/AudioPane.h"

#include "SettingsApp/AgentLink.h"
#include "SettingsApp/PaneScaffolding.h"
#include "Shared/Settings.h"
#include "Verdel/FocusRing.h"
#include "Verdel/VDChoiceRows.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"

#include <QEvent>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>

namespace tw {

QString kilohertz(double hertz) {
    // At most one fraction digit, none when it would be zero, in the user's number format: 48, 44.1.
    const double rounded = std::round(hertz / 100.0) / 10.0;
    return QLocale().toString(rounded, 'f', QLocale::FloatingPointShortest);
}

AudioPane::AudioPane(AgentLink& link, QWidget* parent) : QWidget(parent), link_(link) {
    const auto pinInput = setting(link_, &Settings::pinInput, &Settings::setPinInput);
    pin_ = new VDSwitchRow("Keep music in full quality",
                           QString("When an app opens the headphone mic, macOS switches your headphones to "
                                   "call quality. Tonwell keeps the Mac's microphone as the input instead."),
                           GlyphName::note, pinInput.get, pinInput.set);
    calls_ = new VDChoiceRows(
        setting(link_, &Settings::callMode, &Settings::setCallMode),
        std::vector<VDChoiceOption<CallModeOption>>{
            {CallModeOption::auto_, "Use the headphone mic in calls",
             QString("Zoom, Teams, Slack and other call apps"), true},
            {CallModeOption::alwaysHeadphoneMic, "Always use the headphone mic", std::nullopt, true},
            {CallModeOption::alwaysPinned, "Never use the headphone mic", std::nullopt, true},
        });
    callGroup_ = new VDGroup({calls_});
    note_ = new VDNote(QString());
    shownMicrophones_ = microphoneOptions();
    microphones_ = microphoneRows(shownMicrophones_);
    microphoneGroup_ = new VDGroup({microphones_});

    stack_ = new PaneStack;
    for (QWidget* row :
         std::initializer_list<QWidget*>{new VDGroup({pin_}), new GroupLabel("Microphone"), microphoneGroup_,
                                         new GroupLabel("During calls"), callGroup_, note_})
        stack_->add(row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    connect(&link_, &AgentLink::changed, this, &AudioPane::refresh);
    refresh();
}

std::vector<AudioPane::Microphone> AudioPane::microphoneOptions() const {
    std::vector<Microphone> options;
    const auto builtIn = link_.builtInMic();
    // The built-in microphone is always the first option, with no UID; when no built-in input
    // exists its title falls back to the generic name.
    options.emplace_back(std::nullopt, builtIn ? QString::fromStdString(*builtIn) : "Built-in Microphone");
    for (const auto& mic : link_.otherMics())
        options.emplace_back(mic.uid, QString::fromStdString(mic.name));
    return options;
}

VDChoiceRows* AudioPane::microphoneRows(const std::vector<Microphone>& options) {
    return new VDChoiceRows(setting(link_, &Settings::preferredInputUID, &Settings::setPreferredInputUID),
                            std::vector<std::pair<std::optional<std::string>, QString>>(options));
}

void AudioPane::refresh() {
    const KeyboardHold hold(stack_);
    const bool pinOn = link_.settings().pinInput();
    pin_->refresh();

    // The rows are built for a list of microphones; another list needs other rows.
    auto options = microphoneOptions();
    // Pairs compare title as well as UID, so a new built-in microphone name rebuilds the rows too.
    if (options != shownMicrophones_) {
        auto* rows = microphoneRows(options);
        auto* group = new VDGroup({rows});
        stack_->replace(microphoneGroup_, group);
        microphoneGroup_ = group;
        microphones_ = rows;
        shownMicrophones_ = std::move(options);
    }
    microphones_->refresh();
    calls_->refresh();
    // Both groups follow the stored pin setting: disabled while pinning is off, but still shown.
    microphoneGroup_->setEnabled(pinOn);
    callGroup_->setEnabled(pinOn);
    note_->setText("Right now: " + now());
}

QString AudioPane::now() const {
    const auto output = link_.output();
    // Only a Bluetooth output counts as headphones; any other output, or none, gives the fixed
    // sentence.
    if (!output || !output->isBluetooth)
        return "no headphones playing.";
    QString line = QString::fromStdString(output->name) + " at " + kilohertz(output->rate) + " kHz, ";
    // 44100 Hz or more is full quality; a lower rate, e.g. 16000 Hz, gives "16 kHz, call
    // quality.", with "(in a call)" added while the agent reports a call.
    if (output->rate >= 44100)
        return line + "full quality.";
    return line + (link_.inCall() ? "call quality (in a call)." : "call quality.");
}

void AudioPane::changeEvent(QEvent* event) {
    // The number format follows the user's locale when it changes.
    if (event->type() == QEvent::LocaleChange)
        refresh();
    // Passed on in every case so the base class still sees the event.
    QWidget::changeEvent(event);
}

} // namespace tw
