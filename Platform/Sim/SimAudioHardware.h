#pragma once

#include "Platform/AudioHardware.h"
#include "Platform/Dispatch.h"
#include "Platform/Sim/VirtualClock.h"
#include "Platform/Workspace.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tw::sim {

// One simulated audio device.
struct SimAudioDevice {
    std::string uid;
    std::string name;
    std::uint32_t transport = AudioTransport::builtIn;
    int inputStreams = 0;
    int outputStreams = 0;
    double sampleRate = 48000;
    // Channels of each stream.
    int inputChannels = 1;
    int outputChannels = 2;
    // What its microphone hears: a tone of this peak level.
    double microphoneLevel = 0.1;
};

// One simulated audio client process (the system keeps one process object per client).
struct SimAudioProcess {
    ProcessID pid = 0;
    std::string bundleID;
    bool runningInput = false;
    bool runningOutput = false;
    // While it plays: a tone of this peak level and frequency on both channels.
    double level = 0.5;
    double frequency = 440;
};

// What a headphone shows in the audio system once its Bluetooth link is up: an output device with
// UID "<normalised address>:output" and, with a microphone, an input device "<normalised address>:input".
struct HeadphoneAudio {
    std::string address;
    std::string name;
    std::uint32_t transport = AudioTransport::bluetooth;
    bool microphone = true;
    // The output's music rate, and the call rate it drops to while its microphone is the default input
    // and some process records: the headset then carries both ways at call quality.
    double sampleRate = 48000;
    double callSampleRate = 16000;
    // Seconds between the Bluetooth connection and the devices' appearance (used by the Bluetooth side).
    double delay = 0.8;
    // The system makes a newly connected headphone the default output (and its microphone the input).
    bool takesDefault = true;
};

// The simulated audio system. Two faces: the AudioHardware the programs call, and a steering face
// with which a test or a scenario changes the hardware as the outside world would, injects faults and
// reads the log of calls made.
//
// Sound: a process that plays is heard at the default output unless a tap silences it. A gain tap's
// aggregate device runs IO cycles in virtual time (on a real main queue, in real time) on the queue its
// IO procedure was given, hands the tapped sound to the block and delivers what the block writes to the
// aggregate's main device, where `outputLevel` measures it. Making and taking down taps, aggregate
// devices and IO procedures blocks the calling serial queue for a while and can be scripted to fail.
// Every call may come from any thread.
class SimAudioHardware : public AudioHardware {
public:
    explicit SimAudioHardware(Dispatch& dispatch);
    ~SimAudioHardware() override;

    OSStatus getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress& address,
                                 std::uint32_t& size) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t& ioSize,
                             void* data) override;
    OSStatus setPropertyData(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t size,
                             const void* data) override;
    OSStatus addPropertyListenerBlock(AudioObjectID object, const AudioPropertyAddress& address,
                                      AudioListenerBlockRef block) override;
    OSStatus removePropertyListenerBlock(AudioObjectID object, const AudioPropertyAddress& address,
                                         const AudioListenerBlockRef& block) override;
    OSStatus createProcessTap(const TapDescription& description, AudioObjectID& outTap) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    OSStatus createAggregateDevice(const PlistDictionary& description, AudioObjectID& outDevice) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    OSStatus createIOProcIDWithBlock(AudioObjectID device, SerialQueueRef queue, AudioDeviceIOBlock block,
                                     AudioDeviceIOProcID& outID) override;
    OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) override;
    OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) override;
    OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) override;

    // --- Devices ---
    AudioObjectID addDevice(SimAudioDevice device);
    // Removes the device; when it was a default, the system moves that default to the first remaining
    // device of the same direction (or none).
    bool removeDevice(AudioObjectID id);
    std::optional<AudioObjectID> deviceID(const std::string& uid) const;
    const SimAudioDevice* device(AudioObjectID id) const;
    std::vector<AudioObjectID> deviceIDs() const;

    // --- Defaults, as another program or the system changes them (listeners hear of it) ---
    void setDefaultInput(AudioObjectID id);
    void setDefaultOutput(AudioObjectID id);
    void setDefaultSystemOutput(AudioObjectID id);
    AudioObjectID defaultInput() const { return defaultInput_; }
    AudioObjectID defaultOutput() const { return defaultOutput_; }
    AudioObjectID defaultSystemOutput() const { return defaultSystemOutput_; }
    // Another program that wants the default input on `id`: whenever the default input becomes anything
    // else, it sets it back `delay` seconds later. None ends it.
    void insistOnDefaultInput(std::optional<AudioObjectID> id, double delay = 0.05);

    // --- Headphones (called by the Bluetooth side when a link comes up or goes down) ---
    // How long a headphone takes to switch between its music and call rates once the cause holds.
    static constexpr double callSwitchSeconds = 0.5;
    void describeHeadphone(HeadphoneAudio headphone);
    // The description for this address (any letter case or separator), or none.
    const HeadphoneAudio* headphone(const std::string& address) const;
    // Adds the headphone's devices (output first); an address never described gets a plain stereo
    // headset named after it. Adding twice does nothing. Returns the ids of its devices.
    std::vector<AudioObjectID> addHeadphoneAudio(const std::string& address);
    // Removes every device whose UID contains the normalised address.
    void removeHeadphoneAudio(const std::string& address);

    // --- Process objects ---
    AudioObjectID addProcess(SimAudioProcess process);
    bool removeProcess(AudioObjectID id);
    std::optional<AudioObjectID> processObject(ProcessID pid) const;
    const SimAudioProcess* process(AudioObjectID id) const;
    std::vector<AudioObjectID> processIDs() const;
    void setProcessRunning(AudioObjectID id, bool input, bool output);
    // What the process sounds like while it plays.
    void setProcessSignal(AudioObjectID id, double level, double frequency = 440);

    // --- Sound ---
    // The peak level heard at an output device: the processes playing to it (the default output) that no
    // tap silences, plus the peak each running IO procedure of an aggregate device based on it wrote in
    // its last cycle. Levels add up.
    double outputLevel(AudioObjectID device) const;
    // The agent's audio-recording permission. Without it every tap delivers zeros, and still silences.
    void setRecordingPermission(bool granted);
    bool recordingPermission() const;
    // Frames per IO cycle (512 unless changed); a cycle lasts frames / the main device's sample rate.
    void setIOBufferFrames(std::uint32_t frames);

    // --- Taps, aggregate devices and IO procedures ---
    enum class TapStep { createTap, createAggregate, createIOProc, start };
    struct StepOutcome {
        OSStatus status = AudioStatus::ok;
        // How long the call blocks; negative: the usual time for its step.
        double seconds = -1;
        // `createIOProc` only: status 0 but no procedure made.
        bool withoutID = false;
    };
    // The next calls of `step` end with these outcomes, in order; later calls behave as usual.
    void scriptTapStep(TapStep step, std::vector<StepOutcome> outcomes);

    struct LiveTap {
        AudioObjectID id;
        TapDescription description;
    };
    struct LiveAggregate {
        AudioObjectID id;
        std::string uid;
        std::string name;
        std::string mainUID;
        std::vector<std::string> subDeviceUIDs;
        std::vector<std::string> tapUUIDs;
        bool isPrivate;
    };
    struct LiveIOProc {
        AudioDeviceIOProcID id;
        AudioObjectID device;
        bool running;
        std::string queueLabel;
        std::uint64_t cycles; // IO cycles run so far
    };
    // What exists now, in order of creation: a test's view of leaks.
    std::vector<LiveTap> liveTaps() const;
    std::vector<LiveAggregate> liveAggregates() const;
    std::vector<LiveIOProc> liveIOProcs() const;
    bool hasLiveTapObjects() const;

    // --- Faults ---
    // Reads of `selector` on `object` fail with `status` (object 0: on every object; scope 0: any scope).
    void failRead(AudioObjectID object, std::uint32_t selector,
                  OSStatus status = AudioStatus::unknownProperty, std::uint32_t scope = 0);
    // Writes of `selector` on `object` are refused with `status`, e.g. a default change the system refuses.
    void refuseWrite(AudioObjectID object, std::uint32_t selector,
                     OSStatus status = AudioStatus::illegalOperation);
    // The size query of this property answers `size` bytes (as when the list changes between the size
    // query and the read).
    void overrideDataSize(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t size);
    // This array property's data runs `bytes` bytes past its last item, a size that is not a multiple of
    // the item size: the size query counts them, and a read writes them as far as the given size allows.
    void addTrailingBytes(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t bytes);
    void clearFaults();

    // --- Record ---
    struct Call {
        enum class Kind {
            size,
            get,
            set,
            addListener,
            removeListener,
            createTap,
            destroyTap,
            createAggregate,
            destroyAggregate,
            createIOProc,
            destroyIOProc,
            start,
            stop,
        };
        Kind kind;
        // The tap or device concerned (for a creation: the new one, 0 when it failed).
        AudioObjectID object;
        AudioPropertyAddress address;
        OSStatus status;
        // The 32-bit value written, for 4-byte writes; the IO procedure, for IO procedure calls.
        std::uint32_t value = 0;
        // For reads: the buffer size in bytes the caller handed in.
        std::uint32_t givenSize = 0;
        // On a virtual clock: the serial queue the call came from; empty for the main queue.
        std::string queue;
    };
    std::vector<Call> calls() const;
    void clearCalls();
    // Listeners registered now on this object and address.
    std::size_t listenerCount(AudioObjectID object, const AudioPropertyAddress& address) const;
    // Listeners registered now, on any object.
    std::size_t listenerCount() const;

    static std::string normalizedAddress(const std::string& address);

private:
    struct Value;
    struct TapRecord;
    struct AggregateRecord;
    struct IOProc;
    struct CycleShape;
    struct Registration {
        std::uint64_t id;
        AudioObjectID object;
        AudioPropertyAddress address;
        AudioListenerBlockRef block;
    };
    struct Fault {
        AudioObjectID object;
        std::uint32_t selector;
        std::uint32_t scope;
        OSStatus status;
    };

    OSStatus read(AudioObjectID object, const AudioPropertyAddress& address, Value& out) const;
    const SimAudioDevice* deviceByUID(const std::string& uid) const;
    const TapRecord* tapByUUID(const std::string& uuid) const;
    const AggregateRecord* aggregate(AudioObjectID id) const;
    std::shared_ptr<IOProc> findProc(AudioObjectID device, AudioDeviceIOProcID proc) const;
    bool tapIsRead(const TapRecord& tap) const;
    bool silenced(AudioObjectID process) const;
    StepOutcome nextOutcome(TapStep step, double usualSeconds);
    // Blocks the calling serial queue: virtual time on a virtual clock, a sleep off a real main thread.
    void block(double seconds);
    // Stops the procedure's cycles and, with `destroy`, forgets it.
    OSStatus endProc(AudioObjectID device, AudioDeviceIOProcID proc, bool destroy);
    void stopProc(const std::shared_ptr<IOProc>& proc);
    void postCycle(const std::shared_ptr<IOProc>& proc);
    CycleShape describeCycle(const IOProc& proc) const;
    static void runCycle(IOProc& proc, const CycleShape& shape);
    // `read` with the trailing bytes a test gave the property.
    OSStatus readWithTrailing(AudioObjectID object, const AudioPropertyAddress& address, Value& out) const;
    OSStatus writeDefault(std::uint32_t selector, AudioObjectID id);
    void changeDefault(std::uint32_t selector, AudioObjectID id);
    AudioObjectID& defaultFor(std::uint32_t selector);
    void notify(AudioObjectID object, std::uint32_t selector, std::uint32_t scope = AudioScope::global);
    void record(Call::Kind kind, AudioObjectID object, const AudioPropertyAddress& address, OSStatus status,
                std::uint32_t value = 0, std::uint32_t givenSize = 0);
    const Fault* findFault(const std::vector<Fault>& faults, AudioObjectID object,
                           const AudioPropertyAddress& address) const;

    Dispatch& dispatch_;
    VirtualClock* clock_; // when the dispatch is virtual
    std::thread::id mainThread_;
    mutable std::recursive_mutex mutex_;
    LifetimeToken token_;
    AudioObjectID nextID_ = 40;
    std::vector<std::pair<AudioObjectID, SimAudioDevice>> devices_;
    std::map<AudioObjectID, std::vector<AudioObjectID>> streams_; // device → input then output streams
    std::vector<std::pair<AudioObjectID, SimAudioProcess>> processes_;
    AudioObjectID defaultInput_ = 0;
    AudioObjectID defaultOutput_ = 0;
    AudioObjectID defaultSystemOutput_ = 0;
    struct Insistence {
        AudioObjectID id;
        double delay;
        std::uint64_t generation;
    };
    std::optional<Insistence> insistence_;
    std::uint64_t insistenceGeneration_ = 0;
    std::vector<HeadphoneAudio> headphones_;
    // A headphone's output with a microphone, by the output's id.
    struct CallLink {
        AudioObjectID input;
        double musicRate;
        double callRate;
        double target;          // the rate a pending switch goes to
        CancellableRef pending; // the switch under way, if any
    };
    std::map<AudioObjectID, CallLink> callLinks_;
    void reconsiderCallRates();
    std::vector<Registration> registrations_;
    std::uint64_t nextRegistration_ = 1;
    std::vector<Fault> readFaults_;
    std::vector<Fault> writeFaults_;
    std::vector<std::pair<std::pair<AudioObjectID, AudioPropertyAddress>, std::uint32_t>> sizeOverrides_;
    std::vector<std::pair<std::pair<AudioObjectID, AudioPropertyAddress>, std::uint32_t>> trailingBytes_;
    std::vector<Call> calls_;

    std::vector<std::pair<AudioObjectID, TapRecord>> taps_;
    std::vector<std::pair<AudioObjectID, AggregateRecord>> aggregates_;
    std::vector<std::shared_ptr<IOProc>> procs_;
    AudioDeviceIOProcID nextProc_ = 1;
    std::map<TapStep, std::deque<StepOutcome>> scripts_;
    bool recordingPermission_ = true;
    std::uint32_t ioBufferFrames_ = 512;
};

} // namespace tw::sim
