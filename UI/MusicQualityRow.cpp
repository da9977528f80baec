/*
 * Builds and refreshes the "Keep music quality" row. The switch writes the pin-input setting, and
 * the model's generation steps drive refresh(). refresh() combines the pinner's status words with
 * the sample rate of a Bluetooth default output, then picks the override button's title and action
 * from the pinner's override, the call state and the call mode. "Try Again", the override button
 * and the call-mode menu items all reach the pinner through repin(), which calls startOver(). The
 * options menu is built fresh at each opening and lists microphones and call modes that write the
 * settings directly.
 */
#include "UI/MusicQualityRow.h"

#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/DefaultDevice.h"
#include "Services/Services.h"
#include "Shared/PinStatusWords.h"
#include "UI/ActionItem.h"
#include "UI/PanelMenu.h"
#include "UI/PanelModel.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDSwitch.h"

#include <QBoxLayout>
#include <QMenu>
#include <cmath>

namespace tw {

namespace {

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The nominal sample rate in hertz; none when it cannot be read or is no rate at all.
std::optional<double> nominalSampleRate(AudioHardware& hw, AudioObjectID device) {
    // Fails on a status other than ok, or on a returned size that differs from a double's. It also
    // rejects NaN, infinite, zero and negative rates.
    double rate = 0;
    std::uint32_t size = sizeof rate;
    const AudioPropertyAddress address{AudioSelector::nominalSampleRate, AudioScope::global,
                                       kAudioObjectPropertyElementMain};
    if (hw.getPropertyData(device, address, size, &rate) != AudioStatus::ok || size != sizeof rate)
        return std::nullopt;
    if (!std::isfinite(rate) || rate <= 0)
        return std::nullopt;
    return rate;
}

// These transports get no item of their own in the microphone menu: Bluetooth, Bluetooth LE, the
// transport code made from "grup", and built-in, which has its own first item.
bool carriesNoChoosableMicrophone(std::uint32_t transport) {
    return transport == AudioTransport::bluetooth || transport == AudioTransport::bluetoothLE ||
           transport == fourCC("grup") || transport == AudioTransport::builtIn;
}

} // namespace

// The switch starts on. "Try Again" restarts the pinner with no override named. The override
// button starts with an empty action that refresh() replaces.
MusicQualityRow::MusicQualityRow(PanelModel& model, QWidget* parent)
    : PanelRow(GlyphName::note, "Keep music quality", std::nullopt, false, false, {}, nullptr, parent),
      model_(model),
      options_(new VDIconButton(GlyphName::dots, "Microphone and calls", 24, [this] { optionsMenu(); })),
      switch_(new VDSwitch("Keep music quality", true)),
      tryAgain_(new RowAction("Try Again", [this] { repin(std::nullopt); })),
      override_(new RowAction("Allow Headphone Mic Now", {})),
      actions_(new RowActions({tryAgain_, override_})) {
    setObjectName("musicQuality");
    addTrailing(options_);
    addTrailing(switch_);
    // Only the user's flip writes the setting; a redraw sets the switch without announcing anything.
    connect(switch_, &QAbstractButton::clicked, this,
            [this](bool on) { model_.s.machine.settings.setPinInput(on); });

    setBelow(actions_);

    connect(&model_, &PanelModel::generationChanged, this, &MusicQualityRow::refresh);
    refresh();
}

QString MusicQualityRow::statusLine(const InputPinner::Status& status) {
    return text(PinStatusWords::line(status.word()));
}

QString MusicQualityRow::kilohertz(double hertz, const QLocale& locale) {
    // At most one fraction digit, none when it would be zero: 48, 44.1.
    const double rounded = std::round(hertz / 100.0) / 10.0;
    // Worked example: 44056 Hz gives 440.56, which rounds to 441 and then gives 44.1. 48000 Hz
    // gives 48.0, which the shortest form prints as 48.
    return locale.toString(rounded, 'f', QLocale::FloatingPointShortest);
}

std::optional<QString> MusicQualityRow::outputLine(AudioHardware& hw, const QLocale& locale) {
    // Each step can fail: no default output, no device for the id, a device that is not Bluetooth,
    // or an unreadable rate. Any failure gives none.
    const auto id = DefaultDevice::id(hw, Direction::output);
    if (!id)
        return std::nullopt;
    const auto device = AudioDevice::fromID(hw, *id);
    if (!device || !device->isBluetooth())
        return std::nullopt;
    const auto rate = nominalSampleRate(hw, *id);
    if (!rate)
        return std::nullopt;
    // 44100 Hz and above counts as full quality. For example, 16000 Hz gives "16 kHz, call
    // quality".
    return text(device->name) + ": " + kilohertz(*rate, locale) + " kHz, " +
           (*rate >= 44100 ? "full quality" : "call quality");
}

void MusicQualityRow::refresh() {
    const Settings& settings = model_.s.machine.settings;
    const InputPinner& pinner = model_.s.pinner;
    const bool pinInput = settings.pinInput();
    // Only the fighting state shows "Try Again".
    const bool fighting = pinner.status().kind == InputPinner::Status::Case::fighting;

    QString detail = statusLine(pinner.status());
    // The user's own number format: the process itself runs with the C locale's.
    if (const auto output = outputLine(model_.s.machine.audio, QLocale::system()))
        detail += "\n" + *output;
    setDetail(detail);
    setOn(pinInput);
    switch_->setOn(pinInput);

    using Override = InputPinner::Override;
    // There are three cases. While the headphone mic is already allowed, the button clears the
    // override. Outside a call, unless the mode always allows the headphone mic, it offers to
    // allow the mic. Otherwise it is titled "Back to Music Quality" and forces the pin.
    if (pinner.override() == Override::allowHeadphoneMic) {
        override_->setTitle("Back to Music Quality");
        override_->setAction([this] { repin(Override::none); });
    } else if (!pinner.inCall() && settings.callMode() != CallModeOption::alwaysHeadphoneMic) {
        override_->setTitle("Allow Headphone Mic Now");
        override_->setAction([this] { repin(Override::allowHeadphoneMic); });
    } else {
        override_->setTitle("Back to Music Quality");
        override_->setAction([this] { repin(Override::forcePin); });
    }
    // The container hides when both of its buttons are hidden, so no empty line is left below the
    // row.
    tryAgain_->setVisible(fighting);
    override_->setVisible(pinInput);
    actions_->setVisible(fighting || pinInput);
}

// A nullopt names no override and is passed through unchanged.
void MusicQualityRow::repin(std::optional<InputPinner::Override> override) {
    model_.s.pinner.startOver(override);
}

void MusicQualityRow::fillOptionsMenu(QMenu& menu) {
    Settings& settings = model_.s.machine.settings;
    AudioHardware& hw = model_.s.machine.audio;
    const std::optional<std::string> preferred = settings.preferredInputUID();

    menu.addSection("Microphone");
    const bool builtIn = AudioDevice::builtInMicrophone(hw).has_value();
    // The built-in item is checked while no preferred UID is stored. It is disabled when no
    // built-in microphone is found, yet it is still listed with "(none)".
    menu.addAction(new ActionItem(
        builtIn ? "Built-in Microphone" : "Built-in Microphone (none)",
        preferred ? Qt::Unchecked : Qt::Checked, builtIn, QString(),
        [&settings] { settings.setPreferredInputUID(std::nullopt); }, &menu));
    // The item is checked when its UID equals the stored preferred UID; an unset preference
    // matches no device.
    for (const AudioDevice& device : AudioDevice::all(hw)) {
        if (!device.hasInput || carriesNoChoosableMicrophone(device.transport))
            continue;
        menu.addAction(new ActionItem(
            text(device.name), preferred == device.uid ? Qt::Checked : Qt::Unchecked, true, QString(),
            [&settings, uid = device.uid] { settings.setPreferredInputUID(uid); }, &menu));
    }

    menu.addSeparator();
    menu.addSection("During Calls");
    const std::array<std::pair<CallModeOption, const char*>, 3> modes{{
        {CallModeOption::auto_, "Automatic (release during calls)"},
        {CallModeOption::alwaysHeadphoneMic, "Always allow headphone mic"},
        {CallModeOption::alwaysPinned, "Never release"},
    }};
    const CallModeOption stored = settings.callMode();
    // Choosing a mode stores it, then restarts the pinner with Override::none so that the new mode
    // is evaluated at once.
    for (const auto& [mode, title] : modes) {
        menu.addAction(new ActionItem(
            title, mode == stored ? Qt::Checked : Qt::Unchecked, true, QString(),
            [this, &settings, mode = mode] {
                settings.setCallMode(mode);
                repin(InputPinner::Override::none);
            },
            &menu));
    }
}

// The menu is built fresh for this opening and deletes itself when it closes.
void MusicQualityRow::optionsMenu() {
    QMenu* menu = PanelMenu::make();
    fillOptionsMenu(*menu);
    PanelMenu::popUpAtMouse(menu);
}

} // namespace tw
