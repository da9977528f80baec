/*
 * Keeps the default input off a Bluetooth microphone by switching it to the preferred one when
 * evaluate finds that needed. start hooks default-input and device-list listeners, the process
 * monitor and settings changes, each running only while token_ lives; all lead to evaluate, which
 * weighs settings, override, call state and policy, then either calls repin or sets a status.
 * repin records each switch in policy_ and pauses as fighting when too many come too fast, until
 * resetPolicy runs on a device-list change, a call's end or startOver.
 */
#include "Core/Input/InputPinner.h"

#include "Core/Audio/DefaultDevice.h"
#include "Core/Input/CallDetector.h"
#include "Core/Log.h"
#include "Shared/PinStatusWords.h"

#include <algorithm>
#include <array>

namespace tw {

InputPinner::InputPinner(AudioHardware& hw, LocalNotificationCenter& notifications, Settings& settings,
                         AudioProcessMonitor& monitor, Dispatch& dispatch)
    : hw_(hw), notifications_(notifications), settings_(settings), monitor_(monitor), dispatch_(dispatch) {}

InputPinner::~InputPinner() {
    if (repinWork_)
        repinWork_->cancel();
    if (retryWork_)
        retryWork_->cancel();
}

// The wrapped work runs only if token_ is still alive when it is called, so late listener or timer
// calls do nothing.
std::function<void()> InputPinner::weakly(std::function<void()> work) {
    return [weak = token_.weak(), work = std::move(work)] {
        if (LifetimeToken::alive(weak))
            work();
    };
}

void InputPinner::start() {
    listeners_.push_back(std::make_unique<CA::Listener>(
        hw_, kAudioObjectSystemObject, AudioPropertyAddress{AudioSelector::defaultInputDevice},
        weakly([this] { evaluate(); })));
    // A device-list change clears the correction history before evaluating, so a fight seen with
    // one set of devices does not pause pinning for another.
    listeners_.push_back(std::make_unique<CA::Listener>(hw_, kAudioObjectSystemObject,
                                                        AudioPropertyAddress{AudioSelector::devices},
                                                        weakly([this] { resetPolicy(); })));
    // The monitor keeps its observers for good; this one checks that the pinner is still there.
    processObserver_ = monitor_.observe([this, weak = token_.weak()](const std::vector<AudioProcess>& list) {
        if (LifetimeToken::alive(weak))
            processesChanged(list);
    });
    settingsObserver_ = notifications_.observe(
        Settings::changed, [this, weak = token_.weak()](const std::string&, const std::string&) {
            if (LifetimeToken::alive(weak))
                evaluate();
        });
    evaluate();
}

// A stored UID is skipped when no such device exists, it has no input or it is Bluetooth; the
// built-in fallback may itself be none.
std::optional<AudioDevice> InputPinner::preferredMicrophone(AudioHardware& hw, const Settings& settings) {
    if (auto uid = settings.preferredInputUID())
        if (auto device = AudioDevice::byUID(hw, *uid); device && device->hasInput && !device->isBluetooth())
            return device;
    return AudioDevice::builtInMicrophone(hw);
}

std::string InputPinnerStatus::word() const {
    namespace W = PinStatusWords;
    // In case order; the two cases with a microphone carry its name after their prefix.
    static constexpr std::array<std::string_view, 8> words{
        W::pinnedPrefix,     W::off,          W::idle,     W::releasedForCall,
        W::releasedManually, W::noMicrophone, W::fighting, W::refusedPrefix};
    // The enum's value indexes the table, so its order must match Case; for pinned and refused the
    // word is the prefix followed by the microphone's name.
    std::string word(words.at(static_cast<std::size_t>(kind)));
    if (kind == Case::pinned || kind == Case::refused)
        word += name;
    return word;
}

void InputPinner::startOver(std::optional<Override> override) {
    if (override)
        override_ = *override;
    resetPolicy();
}

void InputPinner::resetPolicy() {
    policy_.reset();
    evaluate();
}

void InputPinner::processesChanged(const std::vector<AudioProcess>& processes) {
    // While a call-end check is pending inCall_ stays true, so recording that resumes then returns
    // here and leaves the check to find the call still on.
    const bool now = CallDetector::inCall(processes, settings_.meetingApps());
    if (now == inCall_)
        return;
    // A pending check can only be reached here by another list without recording, which restarts
    // the three-second wait.
    if (repinWork_) {
        repinWork_->cancel();
        repinWork_.reset();
    }
    if (now) {
        setInCall(true);
        return;
    }
    // A call ends only when no meeting app has recorded for a while: short gaps inside a call are no end.
    repinWork_ = dispatch_.after(callEndDelay, weakly([this] {
                                     repinWork_.reset();
                                     // Recording that came back inside the delay is no change of the list
                                     // seen then: the call goes on.
                                     if (CallDetector::inCall(monitor_.processes(), settings_.meetingApps()))
                                         return;
                                     setInCall(false);
                                 }));
}

// The end of a call starts a fresh policy.
void InputPinner::setInCall(bool inCall) {
    // setStatus fires onChange only on a changed status, so the line below fires it when the
    // status stayed: either way listeners hear once that inCall changed.
    inCall_ = inCall;
    const Status before = status_;
    if (inCall)
        evaluate();
    else
        resetPolicy();
    if (status_ == before && onChange)
        onChange();
}

// Only a Bluetooth input is moved away from. The first configured device whose normalized address
// occurs in its UID decides by pinInput; an unlisted Bluetooth device is pinnable.
bool InputPinner::pinnable(const AudioDevice& current) const {
    if (!current.isBluetooth())
        return false;
    const std::string uid = normalizedAddress(current.uid);
    for (const auto& device : settings_.devices())
        if (uid.find(normalizedAddress(device.address)) != std::string::npos)
            return device.pinInput;
    return true;
}

// An override wins over the call mode; any call mode other than the two fixed ones follows
// inCall_.
bool InputPinner::released() const {
    switch (override_) {
    case Override::allowHeadphoneMic:
        return true;
    case Override::forcePin:
        return false;
    case Override::none:
        break;
    }
    switch (settings_.callMode()) {
    case CallModeOption::alwaysHeadphoneMic:
        return true;
    case CallModeOption::alwaysPinned:
        return false;
    default:
        return inCall_;
    }
}

void InputPinner::evaluate() {
    if (!settings_.pinInput()) {
        setStatus(Status::Case::off);
        return;
    }
    const auto preferred = preferredMicrophone(hw_, settings_);
    std::optional<AudioDevice> current;
    if (auto id = DefaultDevice::id(hw_, Direction::input))
        current = AudioDevice::fromID(hw_, *id);
    const bool canPin = current && pinnable(*current);
    const bool release = released();
    const bool onPreferred = current && preferred && current->uid == preferred->uid;

    // A re-pin needs all five: not released, a microphone to pin to, no fight, a pinnable
    // Bluetooth input and not already on the preferred one.
    if (!release && preferred && !policy_.isFighting && canPin && !onPreferred) {
        repin(*preferred, current);
        return;
    }
    if (policy_.isFighting)
        setStatus(Status::Case::fighting);
    else if (!preferred)
        setStatus(Status::Case::noMicrophone);
    else if (release && (canPin || inCall_))
        setStatus({override_ == Override::allowHeadphoneMic ? Status::Case::releasedManually
                                                            : Status::Case::releasedForCall});
    else if (onPreferred && std::ranges::any_of(AudioDevice::all(hw_), [](const AudioDevice& d) {
                 return d.isBluetooth() && d.hasOutput;
             }))
        setStatus(Status::pinned(preferred->name));
    else
        setStatus(Status::Case::idle);
}

void InputPinner::repin(const AudioDevice& preferred, const std::optional<AudioDevice>& current) {
    const double now = dispatch_.now();
    // Older corrections are dropped first. With six kept, say at 0 to 5 s and now 6 s, the count
    // exceeds correctionsBeforeFight and the seventh switch is not made.
    std::erase_if(policy_.corrections, [now](double t) { return now - t > fightWindow; });
    if (policy_.corrections.size() > correctionsBeforeFight) {
        policy_.isFighting = true;
        Log::info("another app keeps switching the input; pinning paused");
        setStatus(Status::Case::fighting);
        return;
    }
    if (!policy_.corrections.empty()) {
        // Example: last switch at 5.0, now 5.1: since is 0.1, so a retry 0.2 s later re-runs
        // evaluate, which may no longer need the switch.
        const double since = now - policy_.corrections.back();
        // A retry due exactly at the gap may see a hair less than the gap in floating point; it counts.
        if (since < minimumCorrectionGap - 1e-6) {
            if (retryWork_)
                retryWork_->cancel();
            retryWork_ = dispatch_.after(minimumCorrectionGap - since, weakly([this] {
                                             retryWork_.reset();
                                             evaluate();
                                         }));
            return;
        }
    }
    const std::string was = current ? current->name : "?";
    if (DefaultDevice::set(hw_, Direction::input, preferred.id)) {
        policy_.corrections.push_back(now);
        Log::info("pinned input to " + preferred.name + " (was " + was + ")");
        setStatus(Status::pinned(preferred.name));
        return;
    }
    // The input did not move, so no listener will fire: say so instead of claiming it is pinned. A refusal
    // is the system's answer, not another app's correction, so it counts toward no fight. Any later
    // trigger tries again.
    Log::info("could not pin input to " + preferred.name + " (was " + was + ")");
    setStatus(Status::refused(preferred.name));
}

void InputPinner::setStatus(Status status) {
    if (status == status_)
        return;
    status_ = std::move(status);
    if (onChange)
        onChange();
}

} // namespace tw
