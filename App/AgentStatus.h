#pragma once

#include "Core/AppVolume/AppVolumeController.h"
#include "Core/Input/InputPinner.h"
#include "Platform/Dispatch.h"
#include "Platform/Notifications.h"

#include <functional>
#include <string>

namespace tw {

class Services;

// The agent's side of its link with the settings program: the "agent.*" status keys in the shared
// defaults domain (each written only when it changed, announced once per change set), the paired list,
// and the commands the settings program sends. Main thread only.
class AgentStatus {
public:
    static constexpr double pairedPollInterval = 3.0;
    static constexpr const char* settingsProgramIdentifier = "com.marbleford.tonwell.settings";

    // Writes the status keys that changed; sends the status notification when any did.
    static void publish(Services& s);
    // Writes "agent.paired" when it changed and announces it; nothing while Bluetooth is not allowed.
    static void publishPaired(Services& s);
    // The pinner's status word: "off", "idle", …, "pinned:" and the microphone's name.
    static std::string describe(const InputPinnerStatus& status);
    // "none", "needsPermission", or failed("…") with the message as a quoted, escaped literal.
    static std::string describe(const AppVolumeController::Problem& problem);

    AgentStatus() = default;
    AgentStatus(const AgentStatus&) = delete;
    AgentStatus& operator=(const AgentStatus&) = delete;

    // Observes the command notification for as long as this object lives. `s` must outlive it.
    void listen(Services& s, Work startBluetooth, std::function<void(bool onboarding)> openSettings,
                Work refresh);

    // True while the settings program reports its window shown.
    bool helperVisible() const { return helperVisible_; }
    bool pairedPolling() const { return pairedPoll_ != nullptr; }

private:
    void handle(const DistributedNotification& note);
    void setHelperVisible(bool visible);
    // A well-formed address of a saved or paired headphone, normalised; none for anything else.
    std::optional<std::string> knownAddress(const std::string& text) const;

    Services* s_ = nullptr;
    Work startBluetooth_;
    std::function<void(bool)> openSettings_;
    Work refresh_;
    ObserverTokenPtr observer_;
    bool helperVisible_ = false;
    CancellableRef pairedPoll_;
    LifetimeToken token_;
};

} // namespace tw
