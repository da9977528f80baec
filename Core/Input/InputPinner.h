#pragma once

#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Audio/CA.h"
#include "Platform/Dispatch.h"
#include "Platform/Notifications.h"
#include "Shared/Settings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// Microphone pinning: what the pinner holds now.
struct InputPinnerStatus {
    // `refused`: the system would not make the microphone the input, so the Bluetooth one still is.
    enum class Case { pinned, off, idle, releasedForCall, releasedManually, noMicrophone, fighting, refused };

    InputPinnerStatus(Case kind = Case::off) : kind(kind) {}
    static InputPinnerStatus pinned(std::string microphone) {
        return named(Case::pinned, std::move(microphone));
    }
    static InputPinnerStatus refused(std::string microphone) {
        return named(Case::refused, std::move(microphone));
    }

    // The word published to the settings program (see PinStatusWords).
    std::string word() const;

    Case kind;
    // The microphone's name, for `pinned` and `refused` only.
    std::string name;

    bool operator==(const InputPinnerStatus&) const = default;

private:
    static InputPinnerStatus named(Case kind, std::string microphone) {
        InputPinnerStatus status(kind);
        status.name = std::move(microphone);
        return status;
    }
};

// The memory of recent corrections, to notice another program switching the input back.
struct PinPolicy {
    // Times (monotonic seconds) of the re-pins made, oldest first.
    std::vector<double> corrections;
    // Holds until the policy is reset.
    bool isFighting = false;

    void reset() { *this = {}; }
};

// "Keep music quality": keeps the default input off a Bluetooth microphone (which would drop the
// headphone to call quality) outside calls, on the microphone the user picked or the built-in one.
class InputPinner {
public:
    using Status = InputPinnerStatus;
    enum class Override { none, allowHeadphoneMic, forcePin };

    static constexpr double callEndDelay = 3.0;
    static constexpr double minimumCorrectionGap = 0.3;
    static constexpr double fightWindow = 10.0;
    static constexpr std::size_t correctionsBeforeFight = 5;

    // Everything must outlive the pinner.
    InputPinner(AudioHardware& hw, LocalNotificationCenter& notifications, Settings& settings,
                AudioProcessMonitor& monitor, Dispatch& dispatch);
    ~InputPinner();
    InputPinner(const InputPinner&) = delete;
    InputPinner& operator=(const InputPinner&) = delete;

    // Called when `status` changes to a different value, and when a call starts or ends: `inCall` is
    // published beside the status, also where the status stays.
    std::function<void()> onChange;

    // Registers the listeners and observers, then evaluates. Once.
    void start();
    // Decides and acts; any time, on the main queue.
    void evaluate();

    // The microphone to pin to: the preferred input when it exists, records and is not Bluetooth, else the
    // built-in microphone; none when neither exists.
    static std::optional<AudioDevice> preferredMicrophone(AudioHardware& hw, const Settings& settings);

    const Status& status() const { return status_; }
    bool inCall() const { return inCall_; }
    Override override() const { return override_; }
    const PinPolicy& policy() const { return policy_; }

    // An order from outside: sets the override when one is given, starts a fresh policy, then evaluates
    // once, so no pass sees the new override with the old corrections.
    void startOver(std::optional<Override> override = std::nullopt);

private:
    void resetPolicy();
    void processesChanged(const std::vector<AudioProcess>& processes);
    void setInCall(bool inCall);
    void setStatus(Status status);
    bool pinnable(const AudioDevice& current) const;
    bool released() const;
    // Steps of a needed re-pin.
    void repin(const AudioDevice& preferred, const std::optional<AudioDevice>& current);
    std::function<void()> weakly(std::function<void()> work);

    AudioHardware& hw_;
    LocalNotificationCenter& notifications_;
    Settings& settings_;
    AudioProcessMonitor& monitor_;
    Dispatch& dispatch_;

    Status status_;
    bool inCall_ = false;
    Override override_ = Override::none;
    PinPolicy policy_;
    std::vector<std::unique_ptr<CA::Listener>> listeners_;
    std::optional<AudioProcessMonitor::ObserverKey> processObserver_;
    ObserverTokenPtr settingsObserver_;
    CancellableRef repinWork_;
    CancellableRef retryWork_;
    LifetimeToken token_;
};

} // namespace tw
