#pragma once

#include "Core/Footprint.h"
#include "Platform/AudioHardware.h"
#include "Platform/Dispatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tw {

// Makes a freshly connected headphone the default output: waits up to 8 s for its audio device, sets
// it, looks again at 1 s and 3 s, and asks once for a reconnect when the audio device never shows.
class OutputSwitcher {
public:
    using DeviceID = AudioObjectID;

    struct Audio {
        std::function<std::optional<DeviceID>(const std::string& address)> find;
        std::function<std::optional<DeviceID>()> current;
        std::function<bool(DeviceID)> set;
        std::function<std::string(DeviceID)> name;

        // Over the audio system's devices and default output. The hardware must outlive the switcher.
        static Audio live(AudioHardware& hardware);
    };
    using After = std::function<void(double seconds, Work work)>;
    using Now = std::function<double()>; // seconds

    OutputSwitcher(Audio audio, After after, Now now);
    // Steps on the main queue of `dispatch`, time from its clock.
    OutputSwitcher(Audio audio, Dispatch& dispatch);

    // One disconnect and reconnect of the headphone; the completion says whether it ended connected.
    std::function<void(const std::string& address, std::function<void(bool)> completion)> reconnect;
    // Headphones whose one reconnect is spent; the owner clears an entry for each new user or wake connect.
    std::set<std::string> repairUsed;

    void begin(const std::string& address);
    void cancel(const std::string& address);
    Footprint footprint() const;

private:
    int generationOf(const std::string& address) const;
    void wait(const std::string& address, int generation, double started);
    void check(const std::string& address, int generation);
    void apply(DeviceID id, const std::string& address);

    Audio audio_;
    After after_;
    Now now_;
    std::map<std::string, int> generation_;
    std::set<std::string> repairing_;
    LifetimeToken token_;
};

} // namespace tw
