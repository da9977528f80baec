/*
 * Creates and takes down one app's process tap. make creates the tap object. In gain mode it then
 * calls startGainPath, which builds a private aggregate device of the output and the tap,
 * registers an IO block that runs GainMixer::render against the shared GainBox, and starts it.
 * Each id is recorded as soon as it exists, so when any step fails, make calls stop to undo
 * exactly what was made. stop zeroes the ids, so a later call, including the destructor's, does
 * nothing more.
 */
#include "ProcessTap.h"

#include "Core/AppVolume/GainMixer.h"
#include "Core/UUID.h"

namespace tw {

namespace {
const char* stepName(ProcessTap::Failure::Step step) {
    switch (step) {
    case ProcessTap::Failure::Step::tap:
        return "tap";
    case ProcessTap::Failure::Step::aggregate:
        return "aggregate";
    case ProcessTap::Failure::Step::io:
        return "io";
    }
    // Reached only for a value outside the three named steps.
    return "?";
}

// Two channels when the format cannot be read.
int tapChannelsOf(AudioHardware& hw, AudioObjectID tap) {
    AudioStreamBasicDescription format;
    std::uint32_t size = sizeof format;
    // A short answer would leave part of the format unset, so it counts as unreadable.
    if (hw.getPropertyData(tap, {AudioSelector::tapFormat}, size, &format) != AudioStatus::ok ||
        size < sizeof format)
        return 2;
    // A count of 0 makes render treat no channel as tapped, so the whole output is silent.
    return int(format.channelsPerFrame);
}
} // namespace

std::string ProcessTap::Failure::description() const {
    return std::string(stepName(step)) + "(" + std::to_string(status) + ")";
}

// The GainBox sits behind a shared pointer so that the IO block can hold its own reference to it.
ProcessTap::ProcessTap(AudioHardware& hw, Dispatch& dispatch, const std::string& bundleID,
                       std::vector<AudioObjectID> processes, Mode mode, float gain,
                       std::optional<std::string> outputUID)
    : bundleID(bundleID), processes(std::move(processes)), mode(mode), outputUID(std::move(outputUID)),
      hw_(hw), box_(std::make_shared<GainBox>(gain)), ioQueue_(dispatch.newQueue("tonwell.tap")) {}

// A released tap always tears down whatever of the tap, aggregate and IO procedure still exists.
ProcessTap::~ProcessTap() {
    stop();
}

ProcessTap::Result ProcessTap::make(AudioHardware& hw, Dispatch& dispatch, const std::string& bundleID,
                                    std::vector<AudioObjectID> processes, Mode mode, float gain,
                                    std::optional<std::string> outputUID) {
    // Built with new because the constructor is private and unreachable from make_shared.
    std::shared_ptr<ProcessTap> tap(
        new ProcessTap(hw, dispatch, bundleID, std::move(processes), mode, gain, std::move(outputUID)));

    auto description = TapDescription::stereoMixdown(tap->processes);
    description.uuid = newUUIDString();
    description.name = "Tonwell " + bundleID;
    description.isPrivate = true;
    // A mute tap silences its processes outright. A gain tap silences them only while it is read.
    description.muteBehavior = mode == Mode::mute ? TapMuteBehavior::muted : TapMuteBehavior::mutedWhenTapped;

    AudioObjectID tapID = 0;
    // Nothing has been created yet at this point, so there is nothing to undo.
    if (OSStatus status = hw.createProcessTap(description, tapID); status != AudioStatus::ok)
        return Failure{Failure::Step::tap, status};
    tap->tapID_ = tapID;

    if (mode == Mode::gain) {
        if (auto failure = tap->startGainPath(description.uuid)) {
            // Removes the aggregate and IO procedure, if made, and the tap that was already
            // created.
            tap->stop();
            return *failure;
        }
    }
    return tap;
}

std::optional<ProcessTap::Failure> ProcessTap::startGainPath(const std::string& tapUUID) {
    // A gain tap with no output device fails as the aggregate step before anything new is created.
    if (!outputUID)
        return Failure{Failure::Step::aggregate, AudioStatus::badDevice};

    // The fresh UUID in the uid keeps each aggregate's uid distinct, even for repeated taps of the
    // same app.
    PlistDictionary description{
        {AggregateKey::name, "Tonwell " + bundleID},
        {AggregateKey::uid, "tonwell." + bundleID + "." + newUUIDString()},
        {AggregateKey::mainSubDevice, *outputUID},
        {AggregateKey::isPrivate, true},
        {AggregateKey::isStacked, false},
        {AggregateKey::tapAutoStart, true},
        {AggregateKey::subDeviceList, PlistArray{PlistDictionary{{AggregateKey::subDeviceUID, *outputUID}}}},
        {AggregateKey::tapList, PlistArray{PlistDictionary{{AggregateKey::subTapDriftCompensation, true},
                                                           {AggregateKey::subTapUID, tapUUID}}}},
    };
    AudioObjectID aggregate = 0;
    if (OSStatus status = hw_.createAggregateDevice(description, aggregate); status != AudioStatus::ok)
        return Failure{Failure::Step::aggregate, status};
    // Recorded before the later steps, so that stop destroys the aggregate if one of them fails.
    aggregateID_ = aggregate;

    const int tapChannels = tapChannelsOf(hw_, tapID_);
    AudioDeviceIOProcID proc = 0;
    OSStatus status = hw_.createIOProcIDWithBlock(
        aggregateID_, ioQueue_,
        [box = box_, tapChannels](const AudioBufferList* input, AudioBufferList* output) {
            GainMixer::render(input, output, tapChannels, *box);
        },
        proc);
    if (status != AudioStatus::ok)
        return Failure{Failure::Step::io, status};
    // An ok status with no proc is still a failure; its description reads "io(0)".
    if (proc == 0)
        return Failure{Failure::Step::io, AudioStatus::ok};
    // Set only for a valid proc, so stop only stops and destroys a procedure that was registered.
    ioProc_ = proc;

    if (OSStatus started = hw_.deviceStart(aggregateID_, proc); started != AudioStatus::ok)
        return Failure{Failure::Step::io, started};
    return std::nullopt;
}

void ProcessTap::stop() {
    // An IO procedure only exists inside an aggregate, so it is checked under the aggregate.
    if (aggregateID_ != 0) {
        if (ioProc_) {
            hw_.deviceStop(aggregateID_, *ioProc_);
            hw_.destroyIOProcID(aggregateID_, *ioProc_);
        }
        hw_.destroyAggregateDevice(aggregateID_);
    }
    if (tapID_ != 0)
        hw_.destroyProcessTap(tapID_);
    // Zeroing every id makes a repeated stop a no-op.
    tapID_ = 0;
    aggregateID_ = 0;
    ioProc_.reset();
}

} // namespace tw
