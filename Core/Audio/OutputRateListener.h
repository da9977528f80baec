#pragma once

#include "Core/Audio/CA.h"
#include "Platform/AudioHardware.h"
#include "Platform/Dispatch.h"

#include <functional>
#include <memory>
#include <optional>

namespace tw {

// Hears the nominal sample rate of the default output, whichever device that is: it moves its listener
// along when the default output changes. `changed` runs on the main queue after the rate changed and
// after the default output did. The hardware must outlive it; nothing of it is left registered once it
// is gone.
class OutputRateListener {
public:
    OutputRateListener(AudioHardware& hw, std::function<void()> changed);
    OutputRateListener(const OutputRateListener&) = delete;
    OutputRateListener& operator=(const OutputRateListener&) = delete;

    // The device whose rate is heard; none while there is no default output.
    std::optional<AudioObjectID> device() const;

private:
    void follow();

    AudioHardware& hw_;
    std::function<void()> changed_;
    std::unique_ptr<CA::Listener> output_;
    std::unique_ptr<CA::Listener> rate_;
    // Gone first: a block queued before the listeners went finds it gone.
    LifetimeToken token_;
};

} // namespace tw
