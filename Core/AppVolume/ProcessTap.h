#pragma once

#include "Core/AppVolume/GainBox.h"
#include "Platform/AudioHardware.h"
#include "Platform/Dispatch.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tw {

// One live process tap for one app. A mute tap silences the app's processes for as long as it exists.
// A gain tap silences them only while it is read, and reads them through a private aggregate device of
// the output device and the tap, whose IO procedure plays the tapped sound to the output at the app's
// gain. Making and stopping a tap block: both run on the volume controller's tap queue, never on the
// main thread. The IO procedure runs on the tap's own queue.
class ProcessTap {
public:
    enum class Mode { mute, gain };

    // The step that failed, with the audio system's status.
    struct Failure {
        enum class Step { tap, aggregate, io };
        Step step;
        OSStatus status;
        // "aggregate(560227702)": the step's name and the status as a signed decimal number.
        std::string description() const;
        bool operator==(const Failure&) const = default;
    };
    using Result = std::variant<std::shared_ptr<ProcessTap>, Failure>;

    // A running tap, or the failure of the step that failed with nothing of the tap left behind.
    static Result make(AudioHardware& hw, Dispatch& dispatch, const std::string& bundleID,
                       std::vector<AudioObjectID> processes, Mode mode, float gain,
                       std::optional<std::string> outputUID);

    ~ProcessTap();
    ProcessTap(const ProcessTap&) = delete;
    ProcessTap& operator=(const ProcessTap&) = delete;

    // Takes down the IO procedure, the aggregate device and the tap, in that order, ignoring their
    // statuses. Safe to repeat; also run when the tap is released.
    void stop();

    const std::string bundleID;
    const std::vector<AudioObjectID> processes;
    const Mode mode;
    // The device a gain tap plays to; unused by a mute tap.
    const std::optional<std::string> outputUID;

    // Written on the main thread, read by the IO queue.
    GainBox& box() const { return *box_; }
    // 0 when none.
    AudioObjectID tapID() const { return tapID_; }
    AudioObjectID aggregateID() const { return aggregateID_; }
    std::optional<AudioDeviceIOProcID> ioProc() const { return ioProc_; }
    const SerialQueueRef& ioQueue() const { return ioQueue_; }

private:
    ProcessTap(AudioHardware& hw, Dispatch& dispatch, const std::string& bundleID,
               std::vector<AudioObjectID> processes, Mode mode, float gain,
               std::optional<std::string> outputUID);
    std::optional<Failure> startGainPath(const std::string& tapUUID);

    AudioHardware& hw_;
    AudioObjectID tapID_ = 0;
    AudioObjectID aggregateID_ = 0;
    std::optional<AudioDeviceIOProcID> ioProc_;
    std::shared_ptr<GainBox> box_;
    SerialQueueRef ioQueue_;
};

} // namespace tw
