/*
 * Keeps one listener on the system object's default-output property and a second on the nominal
 * sample rate of whichever device is the default output now. On each default-output change, follow
 * moves the rate listener first and changed runs afterwards. Both handlers check the lifetime
 * token before touching the object.
 */
#include "Core/Audio/OutputRateListener.h"

#include "Core/Audio/DefaultDevice.h"

namespace tw {

OutputRateListener::OutputRateListener(AudioHardware& hw, std::function<void()> changed)
    : hw_(hw), changed_(std::move(changed)) {
    output_ = std::make_unique<CA::Listener>(hw_, kAudioObjectSystemObject,
                                             AudioPropertyAddress{AudioSelector::defaultOutputDevice},
                                             [this, alive = token_.weak()] {
                                                 if (!LifetimeToken::alive(alive))
                                                     return;
                                                 follow();
                                                 if (changed_)
                                                     changed_();
                                             });
    // Attaches the rate listener to the output present at construction; no changed call is made
    // for it.
    follow();
}

std::optional<AudioObjectID> OutputRateListener::device() const {
    if (!rate_)
        return std::nullopt;
    return rate_->object;
}

void OutputRateListener::follow() {
    const auto output = DefaultDevice::id(hw_, Direction::output);
    // When the output is unchanged the existing listener is kept, so repeated notifications for
    // the same device do not register again.
    if (output == device())
        return;
    // Taken off the device that was the output, even one that has gone meanwhile.
    rate_.reset();
    // With no default output, rate_ stays empty and device() reports none.
    if (!output)
        return;
    rate_ = std::make_unique<CA::Listener>(
        hw_, *output, AudioPropertyAddress{AudioSelector::nominalSampleRate}, [this, alive = token_.weak()] {
            if (LifetimeToken::alive(alive) && changed_)
                changed_();
        });
}

} // namespace tw
