/*
 * Makes a headphone the default output after it connects. Audio functions do the device work, and
 * After and Now supply the timers and the clock. Each begin or cancel raises a per-address
 * generation. Every scheduled wait or check carries the generation it started under and stops once
 * that no longer matches. After 8 s without an audio device, wait may ask for one reconnect per
 * address, tracked in repairUsed; a successful reconnect starts over with begin.
 */
#include "OutputSwitcher.h"

#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/DefaultDevice.h"
#include "Core/Log.h"
#include "Platform/Bluetooth.h"

namespace tw {

OutputSwitcher::Audio OutputSwitcher::Audio::live(AudioHardware& hw) {
    return {
        [&hw](const std::string& address) -> std::optional<DeviceID> {
            auto key = normalizedAddress(address);
            for (const auto& device : AudioDevice::all(hw))
                if (device.hasOutput && normalizedAddress(device.uid).find(key) != std::string::npos)
                    return device.id;
            return std::nullopt;
        },
        [&hw] { return DefaultDevice::id(hw, Direction::output); },
        [&hw](DeviceID id) { return DefaultDevice::set(hw, Direction::output, id); },
        [&hw](DeviceID id) {
            auto device = AudioDevice::fromID(hw, id);
            // Falls back to the numeric id when the device cannot be looked up.
            return device ? device->name : std::to_string(id);
        },
    };
}

OutputSwitcher::OutputSwitcher(Audio audio, After after, Now now)
    : audio_(std::move(audio)), after_(std::move(after)), now_(std::move(now)) {}

OutputSwitcher::OutputSwitcher(Audio audio, Dispatch& dispatch)
    : OutputSwitcher(
          std::move(audio),
          [&dispatch](double seconds, Work work) { dispatch.after(seconds, std::move(work)); },
          [&dispatch] { return dispatch.now(); }) {}

Footprint OutputSwitcher::footprint() const {
    return {{"switcher.generations", generation_.size()},
            {"switcher.repairing", repairing_.size()},
            {"switcher.repairUsed", repairUsed.size()}};
}

int OutputSwitcher::generationOf(const std::string& address) const {
    auto it = generation_.find(address);
    return it == generation_.end() ? 0 : it->second;
}

void OutputSwitcher::begin(const std::string& address) {
    // The new generation ends any wait or check still pending for this address.
    int g = ++generation_[address];
    wait(address, g, now_());
}

void OutputSwitcher::cancel(const std::string& address) {
    // The reconnect's own disconnect must not end the wait that asked for it.
    if (repairing_.count(address))
        return;
    ++generation_[address];
}

// Polls every 0.25 s until the audio device appears, then sets it and checks again 1 s and 3 s
// later. Example: the device shows at 2 s, so the checks run at about 3 s and 5 s.
void OutputSwitcher::wait(const std::string& address, int g, double started) {
    if (generationOf(address) != g)
        return;
    auto alive = token_.weak();
    if (auto id = audio_.find(address)) {
        apply(*id, address);
        for (double delay : {1.0, 3.0})
            after_(delay, [this, alive, address, g] {
                if (LifetimeToken::alive(alive))
                    check(address, g);
            });
        return;
    }
    double elapsed = now_() - started;
    if (elapsed < 8.0) {
        after_(0.25, [this, alive, address, g, started] {
            if (LifetimeToken::alive(alive))
                wait(address, g, started);
        });
        return;
    }
    // Without a reconnect handler, or once the address is in repairUsed, it gives up. repairing_
    // stops cancel during the reconnect.
    if (!repairUsed.count(address) && reconnect) {
        repairUsed.insert(address);
        repairing_.insert(address);
        Log::info("no audio device for " + address + " after connect; reconnecting once");
        reconnect(address, [this, alive, address, g](bool ok) {
            if (!LifetimeToken::alive(alive))
                return;
            repairing_.erase(address);
            // Restarts only if nothing began or cancelled for this address while the reconnect
            // ran.
            if (ok && generationOf(address) == g)
                begin(address);
        });
        return;
    }
    Log::info("gave up setting output for " + address);
}

void OutputSwitcher::check(const std::string& address, int g) {
    if (generationOf(address) != g)
        return;
    auto id = audio_.find(address);
    if (!id)
        return;
    auto current = audio_.current();
    // Re-sets the output when it moved away or when there is no current output.
    if (!current || *current != *id) {
        Log::info("output moved away from " + audio_.name(*id) + "; setting it again");
        audio_.set(*id);
    }
}

void OutputSwitcher::apply(DeviceID id, const std::string& address) {
    (void)address;
    auto current = audio_.current();
    // Already current means nothing to set; a failed set is not logged.
    if (current && *current == id)
        return;
    if (audio_.set(id))
        Log::info("output set to " + audio_.name(id));
}

} // namespace tw
