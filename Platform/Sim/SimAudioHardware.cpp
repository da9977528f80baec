/*
 * Simulates the system's audio hardware for tests: devices, processes, default devices, process
 * taps, aggregate devices and IO procedures, read and written through size, get and set calls
 * shaped like the real property interface. Tests steer it by adding devices, headphones and
 * processes, injecting read and write faults, size overrides, trailing bytes and scripted step
 * outcomes. They inspect it through the recorded call list and live-object snapshots. Listener
 * blocks are never run under the hardware's lock; each notice is posted to the dispatch's main
 * queue. A started IO procedure gets a repeating timer whose ticks describe a cycle under the lock
 * and hand it to the procedure's own queue, where tones are written, the block is called and the
 * output peak feeds `outputLevel`.
 */
#include "SimAudioHardware.h"

#include "Platform/Sim/RecentRecords.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <variant>

namespace tw::sim {

namespace {
// The only system properties `setPropertyData` accepts writes for; any other system selector is
// refused as read-only or unknown.
bool isDefaultSelector(std::uint32_t selector) {
    return selector == AudioSelector::defaultInputDevice || selector == AudioSelector::defaultOutputDevice ||
           selector == AudioSelector::defaultSystemOutputDevice;
}
} // namespace

// One property value. `size()` and `readWithTrailing` switch on the variant index, so the order of
// alternatives matters: 0 is an ID array, 1 an integer, 2 a double, 3 a string and 4 a stream
// format.
struct SimAudioHardware::Value {
    std::variant<std::vector<std::uint32_t>, std::uint32_t, double, std::string, AudioStreamBasicDescription>
        data;
    // Bytes an array's data runs past its last item.
    std::uint32_t trailing = 0;

    // Bytes the property reports. For example, three IDs with 2 trailing bytes give 3 * 4 + 2 =
    // 14. A string falls to the default case, so its size is that of the reference the caller
    // receives, not the length of its text.
    std::uint32_t size() const {
        switch (data.index()) {
        case 0:
            return std::uint32_t(std::get<0>(data).size() * sizeof(std::uint32_t)) + trailing;
        case 1:
            return sizeof(std::uint32_t);
        case 2:
            return sizeof(double);
        case 4:
            return sizeof(AudioStreamBasicDescription);
        default:
            return sizeof(AudioStringRef);
        }
    }
};

// Filled by `createProcessTap`: 1 channel for a mono description and 2 otherwise, and the default
// output's rate at creation. `read` reports them back as the tap's format.
struct SimAudioHardware::TapRecord {
    TapDescription description;
    int channels = 2;
    double sampleRate = 48000;
    // Made when the blocking call ended: it silences from then on.
    double since = 0;
};

// Parsed from the description dictionary by `createAggregateDevice`. `mainUID` picks the device
// whose clock and streams a cycle uses; every tap UUID adds one input buffer.
struct SimAudioHardware::AggregateRecord {
    std::string uid;
    std::string name;
    std::string mainUID;
    std::vector<std::string> subDeviceUIDs;
    std::vector<std::string> tapUUIDs;
    bool isPrivate = false;
};

// One tone in a buffer of a cycle: every channel of the buffer carries the sum of its tones.
struct Tone {
    // Amplitude that multiplies the sine.
    double level;
    // In hertz; `runCycle` multiplies it by time in seconds.
    double frequency;
};

// What one IO cycle reads and writes, worked out on the main queue where the World lives.
struct SimAudioHardware::CycleShape {
    // Taken from `ioBufferFrames_` when the cycle is described.
    std::uint32_t frames = 0;
    // Stays at this value when the main device is gone.
    double sampleRate = 48000;
    struct Buffer {
        std::uint32_t channels;
        std::vector<Tone> tones;
    };
    // The main device's input streams come first, then one buffer per tap the aggregate lists, in
    // list order.
    std::vector<Buffer> input;
    std::vector<std::uint32_t> output; // channels of each output buffer
};

// An IO procedure. `running` belongs to the hardware's lock; the cycle state belongs to `cycleMutex`,
// which a cycle holds while the block runs, so that a stop waits for a cycle under way.
struct SimAudioHardware::IOProc {
    // Handed out from `nextProc_`. A failed or id-less creation gives the caller 0, so 0 never
    // names a procedure here.
    AudioDeviceIOProcID id = 0;
    AudioObjectID device = 0;
    std::string queueLabel;
    // Held weakly: the owner of the procedure keeps its queue, and a queue never ends on its own thread.
    std::weak_ptr<SerialQueue> queue;
    // Set by `deviceStart` and cleared by `stopProc`, both under `mutex_`. `postCycle` checks it
    // before posting a cycle.
    bool running = false;
    // The repeating dispatch timer. `stopProc` moves it out under the lock and cancels it after
    // releasing the lock.
    CancellableRef timer;

    std::mutex cycleMutex;
    AudioDeviceIOBlock block;
    // The gate `runCycle` checks under `cycleMutex`. `stopProc` clears it only after taking that
    // mutex, so once a stop returns, no block call can follow.
    bool callable = false;
    // Running sample index, so tone phase carries on from one cycle into the next.
    std::uint64_t frame = 0;
    // Reused every cycle; `runCycle` resizes them to each cycle's shape.
    std::vector<float> inputSamples, outputSamples;
    std::vector<AudioBuffer> inputBuffers, outputBuffers;

    // Atomic so `liveIOProcs` can read it without taking `cycleMutex`.
    std::atomic<std::uint64_t> cycles{0};
    // Largest absolute output sample of the last cycle. `outputLevel` reads it, and `stopProc`
    // resets it to zero.
    std::atomic<float> peak{0};
};

// `clock_` is null when the dispatch is not a `VirtualClock`; `block` then sleeps in real time.
// The constructing thread is remembered as the main thread.
SimAudioHardware::SimAudioHardware(Dispatch& dispatch)
    : dispatch_(dispatch), clock_(dynamic_cast<VirtualClock*>(&dispatch)),
      mainThread_(std::this_thread::get_id()) {}

// Copies the list under the lock and stops each procedure outside it, because `stopProc` takes
// `mutex_` itself and waits on a cycle's `cycleMutex`.
SimAudioHardware::~SimAudioHardware() {
    std::vector<std::shared_ptr<IOProc>> procs;
    {
        std::lock_guard lock(mutex_);
        procs = procs_;
    }
    for (auto& proc : procs)
        stopProc(proc);
}

// Lowercases and turns colons into dashes, so "AA:bb" and "aa-BB" both become "aa-bb" and compare
// equal.
std::string SimAudioHardware::normalizedAddress(const std::string& address) {
    std::string out;
    for (char c : address)
        out += c == ':' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a copy taken under the lock, so a test reads a fixed list while cycles or timers keep
// recording.
std::vector<SimAudioHardware::Call> SimAudioHardware::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void SimAudioHardware::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// Stamps each call with the label of the virtual clock's current queue, or an empty label without
// a virtual clock, so tests can check which queue made a call.
void SimAudioHardware::record(Call::Kind kind, AudioObjectID object, const AudioPropertyAddress& address,
                              OSStatus status, std::uint32_t value, std::uint32_t givenSize) {
    recordRecent(calls_, Call{kind, object, address, status, value, givenSize,
                              clock_ ? clock_->currentQueue() : std::string()});
}

// The first matching fault wins. Object 0 and scope 0 act as wildcards, but the selector must
// match exactly. For example, a fault on object 0 for `name` fails that read on every device.
const SimAudioHardware::Fault* SimAudioHardware::findFault(const std::vector<Fault>& faults,
                                                           AudioObjectID object,
                                                           const AudioPropertyAddress& address) const {
    for (const auto& f : faults)
        if ((f.object == 0 || f.object == object) && f.selector == address.selector &&
            (f.scope == 0 || f.scope == address.scope))
            return &f;
    return nullptr;
}

// --- Reading ---

OSStatus SimAudioHardware::read(AudioObjectID object, const AudioPropertyAddress& address, Value& out) const {
    // Checked before anything else, so an injected fault also masks an object that does not exist.
    if (auto* fault = findFault(readFaults_, object, address))
        return fault->status;
    const auto sel = address.selector;
    // The system object answers the device list, the process list and the three defaults. The
    // lists are built fresh on each read.
    if (object == kAudioObjectSystemObject) {
        if (sel == AudioSelector::devices) {
            std::vector<std::uint32_t> ids;
            for (const auto& [id, d] : devices_)
                ids.push_back(id);
            out.data = ids;
        } else if (sel == AudioSelector::processObjectList) {
            out.data = processIDs();
        } else if (sel == AudioSelector::defaultInputDevice) {
            out.data = defaultInput_;
        } else if (sel == AudioSelector::defaultOutputDevice) {
            out.data = defaultOutput_;
        } else if (sel == AudioSelector::defaultSystemOutputDevice) {
            out.data = defaultSystemOutput_;
        } else {
            return AudioStatus::unknownProperty;
        }
        return AudioStatus::ok;
    }
    // Devices answer their UID, name, transport, nominal rate and streams.
    if (const auto* d = device(object)) {
        if (sel == AudioSelector::deviceUID) {
            out.data = d->uid;
        } else if (sel == AudioSelector::name) {
            out.data = d->name;
        } else if (sel == AudioSelector::transportType) {
            out.data = d->transport;
        } else if (sel == AudioSelector::nominalSampleRate) {
            out.data = d->sampleRate;
        } else if (sel == AudioSelector::streams) {
            // `addDevice` allocates stream IDs inputs first, then outputs. With 1 input and 2
            // outputs and IDs [7, 8, 9], input scope gives [7], output scope gives [8, 9], and any
            // other scope gives all three.
            const auto& all = streams_.at(object);
            auto inputs = all.begin() + d->inputStreams;
            if (address.scope == AudioScope::input)
                out.data = std::vector<std::uint32_t>(all.begin(), inputs);
            else if (address.scope == AudioScope::output)
                out.data = std::vector<std::uint32_t>(inputs, all.end());
            else
                out.data = all;
        } else {
            return AudioStatus::unknownProperty;
        }
        return AudioStatus::ok;
    }
    // Flags are reported as integers 0 or 1. "Is running" is true when either direction runs.
    if (const auto* p = process(object)) {
        if (sel == AudioSelector::processPID)
            out.data = std::uint32_t(p->pid);
        else if (sel == AudioSelector::processBundleID)
            out.data = p->bundleID;
        else if (sel == AudioSelector::processIsRunningInput)
            out.data = std::uint32_t(p->runningInput);
        else if (sel == AudioSelector::processIsRunningOutput)
            out.data = std::uint32_t(p->runningOutput);
        else if (sel == AudioSelector::processIsRunning)
            out.data = std::uint32_t(p->runningInput || p->runningOutput);
        else
            return AudioStatus::unknownProperty;
        return AudioStatus::ok;
    }
    // Taps answer only their stream format; every other selector on a tap is unknown.
    for (const auto& [id, tap] : taps_) {
        if (id != object)
            continue;
        if (sel != AudioSelector::tapFormat)
            return AudioStatus::unknownProperty;
        AudioStreamBasicDescription format;
        format.sampleRate = tap.sampleRate;
        format.formatID = kAudioFormatLinearPCM;
        format.formatFlags = 1 | 8; // float, packed
        format.channelsPerFrame = std::uint32_t(tap.channels);
        // Four bytes per float sample, times the channels: a stereo tap reports 8 bytes per frame
        // and per packet.
        format.bytesPerFrame = format.bytesPerPacket = 4 * format.channelsPerFrame;
        format.framesPerPacket = 1;
        format.bitsPerChannel = 32;
        out.data = format;
        return AudioStatus::ok;
    }
    // Reached for any object that is not the system, a device, a process or a tap; aggregates and
    // IO procedures land here too.
    return AudioStatus::badObject;
}

// Trailing bytes attach only to array values. The loop does not stop at a match, so the last entry
// added for an address wins.
OSStatus SimAudioHardware::readWithTrailing(AudioObjectID object, const AudioPropertyAddress& address,
                                            Value& out) const {
    OSStatus status = read(object, address, out);
    if (status == AudioStatus::ok && out.data.index() == 0)
        for (const auto& [key, bytes] : trailingBytes_)
            if (key.first == object && key.second == address)
                out.trailing = bytes;
    return status;
}

// A size override replaces the computed size, trailing bytes included, and the last matching
// override wins. It changes only what is reported here, not what `getPropertyData` copies.
OSStatus SimAudioHardware::getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress& address,
                                               std::uint32_t& size) {
    std::lock_guard lock(mutex_);
    Value value;
    OSStatus status = readWithTrailing(object, address, value);
    if (status == AudioStatus::ok) {
        size = value.size();
        for (const auto& [key, override] : sizeOverrides_)
            if (key.first == object && key.second == address)
                size = override;
    }
    record(Call::Kind::size, object, address, status);
    return status;
}

OSStatus SimAudioHardware::getPropertyData(AudioObjectID object, const AudioPropertyAddress& address,
                                           std::uint32_t& ioSize, void* data) {
    std::lock_guard lock(mutex_);
    // Captured before `ioSize` is overwritten, so the record keeps what the caller claimed its
    // buffer holds.
    const std::uint32_t givenSize = ioSize;
    Value value;
    OSStatus status = readWithTrailing(object, address, value);
    if (status == AudioStatus::ok) {
        if (auto* list = std::get_if<std::vector<std::uint32_t>>(&value.data)) {
            // Arrays fill what fits, byte by byte: every byte the caller says it has may be written, so a
            // caller that overstates its buffer is caught (by the sanitizer, and by `givenSize`).
            std::vector<unsigned char> bytes(value.size(), 0xA5);
            // The IDs fill the front; any trailing region keeps the filler bytes.
            if (!list->empty())
                std::memcpy(bytes.data(), list->data(), list->size() * 4);
            // Arrays never fail on size. With 3 IDs plus 4 trailing bytes (16 bytes), a caller
            // claiming 8 gets the first two IDs and `ioSize` 8, while a caller claiming 20 gets
            // all 16 bytes.
            std::uint32_t count = std::min<std::uint32_t>(ioSize, std::uint32_t(bytes.size()));
            if (count > 0)
                std::memcpy(data, bytes.data(), count);
            ioSize = count;
        } else if (ioSize < value.size()) {
            status = AudioStatus::badPropertySize;
        } else if (auto* u = std::get_if<std::uint32_t>(&value.data)) {
            std::memcpy(data, u, sizeof *u);
            ioSize = sizeof *u;
        } else if (auto* d = std::get_if<double>(&value.data)) {
            std::memcpy(data, d, sizeof *d);
            ioSize = sizeof *d;
        } else if (auto* f = std::get_if<AudioStreamBasicDescription>(&value.data)) {
            std::memcpy(data, f, sizeof *f);
            ioSize = sizeof *f;
        } else {
            // A newly allocated copy of the text is handed over; the caller receives only the
            // reference.
            AudioStringRef ref = new std::string(std::get<std::string>(value.data));
            std::memcpy(data, &ref, sizeof ref);
            ioSize = sizeof ref;
        }
    }
    record(Call::Kind::get, object, address, status, 0, givenSize);
    return status;
}

// --- Writing ---

OSStatus SimAudioHardware::setPropertyData(AudioObjectID object, const AudioPropertyAddress& address,
                                           std::uint32_t size, const void* data) {
    std::lock_guard lock(mutex_);
    std::uint32_t value = 0;
    // Decoded only for a 4-byte payload with data present; otherwise 0 goes into the record.
    if (size == sizeof value && data)
        std::memcpy(&value, data, sizeof value);
    OSStatus status = AudioStatus::ok;
    Value current;
    // Checks in order: injected fault, missing object, non-writable property, wrong payload size,
    // then the write itself. A fault therefore hides every later reason.
    if (auto* fault = findFault(writeFaults_, object, address)) {
        status = fault->status;
    } else if (OSStatus readable = read(object, address, current); readable == AudioStatus::badObject) {
        status = readable;
    } else if (object != kAudioObjectSystemObject || !isDefaultSelector(address.selector)) {
        // A property that reads fine but is not a system default is read-only and gives
        // `illegalOperation`; one that does not read at all gives `unknownProperty`.
        status = readable == AudioStatus::ok ? AudioStatus::illegalOperation : AudioStatus::unknownProperty;
    } else if (size != sizeof value || !data) {
        status = AudioStatus::badPropertySize;
    } else {
        status = writeDefault(address.selector, value);
    }
    record(Call::Kind::set, object, address, status, value);
    return status;
}

// The device must exist and have streams in the right direction. Input needs `inputStreams` > 0,
// and both output selectors need `outputStreams` > 0. An unknown ID, or 0, gives `badDevice`.
OSStatus SimAudioHardware::writeDefault(std::uint32_t selector, AudioObjectID id) {
    const auto* d = device(id);
    bool fits =
        d && (selector == AudioSelector::defaultInputDevice ? d->inputStreams > 0 : d->outputStreams > 0);
    if (!fits)
        return AudioStatus::badDevice;
    changeDefault(selector, id);
    return AudioStatus::ok;
}

// Any selector other than the first two falls to the system-output slot, so callers pass only the
// three default selectors.
AudioObjectID& SimAudioHardware::defaultFor(std::uint32_t selector) {
    if (selector == AudioSelector::defaultInputDevice)
        return defaultInput_;
    if (selector == AudioSelector::defaultOutputDevice)
        return defaultOutput_;
    return defaultSystemOutput_;
}

// Setting the same ID again does nothing: no notice, no rate check and no insistence retry.
void SimAudioHardware::changeDefault(std::uint32_t selector, AudioObjectID id) {
    auto& slot = defaultFor(selector);
    if (slot == id)
        return;
    slot = id;
    notify(kAudioObjectSystemObject, selector);
    // A headset's call rate depends on which microphone is the default input, so only input
    // changes re-check rates.
    if (selector == AudioSelector::defaultInputDevice)
        reconsiderCallRates();
    // When the default input moves away from an insisted device, it is moved back after the delay.
    // For example, insisting on 5 with delay 0.5, then moving the default to 9, returns it to 5
    // half a second later, with a notice for each move. The generation check drops retries from an
    // insistence that has since been cleared or replaced.
    if (selector == AudioSelector::defaultInputDevice && insistence_ && insistence_->id != id)
        dispatch_.after(
            insistence_->delay, [weak = token_.weak(), this, generation = insistence_->generation] {
                if (LifetimeToken::alive(weak) && insistence_ && insistence_->generation == generation)
                    changeDefault(AudioSelector::defaultInputDevice, insistence_->id);
            });
}

// Passing no ID only clears. Each new insistence takes a fresh generation, so retries still
// pending from an earlier one find a mismatch and do nothing.
void SimAudioHardware::insistOnDefaultInput(std::optional<AudioObjectID> id, double delay) {
    insistence_.reset();
    if (id) {
        insistence_ = Insistence{*id, delay, ++insistenceGeneration_};
        if (defaultInput_ != *id)
            changeDefault(AudioSelector::defaultInputDevice, *id);
    }
}

// Test setters take the lock and go through `changeDefault`, so they notify listeners and trigger
// insistence like any other change.
void SimAudioHardware::setDefaultInput(AudioObjectID id) {
    std::lock_guard lock(mutex_);
    changeDefault(AudioSelector::defaultInputDevice, id);
}
void SimAudioHardware::setDefaultOutput(AudioObjectID id) {
    std::lock_guard lock(mutex_);
    changeDefault(AudioSelector::defaultOutputDevice, id);
}
void SimAudioHardware::setDefaultSystemOutput(AudioObjectID id) {
    std::lock_guard lock(mutex_);
    changeDefault(AudioSelector::defaultSystemOutputDevice, id);
}

// --- Listeners ---

OSStatus SimAudioHardware::addPropertyListenerBlock(AudioObjectID object, const AudioPropertyAddress& address,
                                                    AudioListenerBlockRef block) {
    // A null block is refused with `illegalOperation` and still recorded. Each registration gets a
    // new id, so the same block registered twice is called twice per notice.
    std::lock_guard lock(mutex_);
    OSStatus status = block ? AudioStatus::ok : AudioStatus::illegalOperation;
    if (block)
        registrations_.push_back({nextRegistration_++, object, address, std::move(block)});
    record(Call::Kind::addListener, object, address, status);
    return status;
}

OSStatus SimAudioHardware::removePropertyListenerBlock(AudioObjectID object,
                                                       const AudioPropertyAddress& address,
                                                       const AudioListenerBlockRef& block) {
    std::lock_guard lock(mutex_);
    // Matches the block reference itself, and removes only the first matching registration.
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
        return r.object == object && r.address == address && r.block == block;
    });
    OSStatus status = AudioStatus::unknownProperty;
    if (it != registrations_.end()) {
        registrations_.erase(it);
        status = AudioStatus::ok;
    }
    record(Call::Kind::removeListener, object, address, status);
    return status;
}

// Duplicates count separately.
std::size_t SimAudioHardware::listenerCount(AudioObjectID object, const AudioPropertyAddress& address) const {
    std::lock_guard lock(mutex_);
    return std::size_t(
        std::count_if(registrations_.begin(), registrations_.end(),
                      [&](const Registration& r) { return r.object == object && r.address == address; }));
}

// Counts every registration on every object and address.
std::size_t SimAudioHardware::listenerCount() const {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}

void SimAudioHardware::notify(AudioObjectID object, std::uint32_t selector, std::uint32_t scope) {
    // Notices always use the main element, so only listeners registered on exactly this selector,
    // scope and main element match.
    const AudioPropertyAddress changed{selector, scope, kAudioObjectPropertyElementMain};
    for (const auto& r : registrations_) {
        if (r.object != object || r.address != changed)
            continue;
        // Delivered later on the main queue, and only while the block is still registered then.
        dispatch_.async([weak = token_.weak(), this, id = r.id, block = r.block, object, changed] {
            if (!LifetimeToken::alive(weak))
                return;
            // Matches by registration id, so a listener removed between post and delivery is
            // skipped, while another registration of the same block still gets its own notice.
            bool registered = false;
            {
                std::lock_guard lock(mutex_);
                registered = std::any_of(registrations_.begin(), registrations_.end(),
                                         [&](const Registration& r) { return r.id == id; });
            }
            if (registered)
                (*block)(object, changed);
        });
    }
}

// --- Devices ---

AudioObjectID SimAudioHardware::addDevice(SimAudioDevice device) {
    std::lock_guard lock(mutex_);
    // Devices, streams, processes, taps and aggregates share one ID counter. With `nextID_` at 10,
    // a device with one input and one output gets 10, its streams get 11 and 12, and the next
    // object gets 13.
    AudioObjectID id = nextID_++;
    std::vector<AudioObjectID> streams;
    for (int i = 0; i < device.inputStreams + device.outputStreams; ++i)
        streams.push_back(nextID_++);
    streams_[id] = std::move(streams);
    // Kept in insertion order, which sets both the device-list order and the order `fallback`
    // searches.
    devices_.emplace_back(id, std::move(device));
    notify(kAudioObjectSystemObject, AudioSelector::devices);
    return id;
}

bool SimAudioHardware::removeDevice(AudioObjectID id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.first == id; });
    if (it == devices_.end())
        return false;
    devices_.erase(it);
    streams_.erase(id);
    // A headset output loses its rate link and any pending rate switch with it.
    if (auto link = callLinks_.find(id); link != callLinks_.end()) {
        if (link->second.pending)
            link->second.pending->cancel();
        callLinks_.erase(link);
    }
    // The list notice goes out before the default notices, so listeners see the device gone before
    // the defaults move.
    notify(kAudioObjectSystemObject, AudioSelector::devices);
    // The system moves a vanished default to the first device left that can take it.
    auto fallback = [&](bool input) -> AudioObjectID {
        for (const auto& [other, d] : devices_)
            if (input ? d.inputStreams > 0 : d.outputStreams > 0)
                return other;
        // With no device left that fits, the default becomes 0.
        return 0;
    };
    if (defaultInput_ == id)
        changeDefault(AudioSelector::defaultInputDevice, fallback(true));
    if (defaultOutput_ == id)
        changeDefault(AudioSelector::defaultOutputDevice, fallback(false));
    if (defaultSystemOutput_ == id)
        changeDefault(AudioSelector::defaultSystemOutputDevice, fallback(false));
    return true;
}

std::optional<AudioObjectID> SimAudioHardware::deviceID(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    // The first device with that UID wins.
    for (const auto& [id, d] : devices_)
        if (d.uid == uid)
            return id;
    return std::nullopt;
}

const SimAudioDevice* SimAudioHardware::device(AudioObjectID id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [other, d] : devices_)
        if (other == id)
            return &d;
    return nullptr;
}

std::vector<AudioObjectID> SimAudioHardware::deviceIDs() const {
    std::lock_guard lock(mutex_);
    std::vector<AudioObjectID> out;
    for (const auto& [id, d] : devices_)
        out.push_back(id);
    return out;
}

// --- Headphones ---

void SimAudioHardware::describeHeadphone(HeadphoneAudio headphone) {
    std::lock_guard lock(mutex_);
    auto key = normalizedAddress(headphone.address);
    // A new description replaces any earlier one for the same normalized address.
    std::erase_if(headphones_, [&](const HeadphoneAudio& h) { return normalizedAddress(h.address) == key; });
    headphones_.push_back(std::move(headphone));
}

const HeadphoneAudio* SimAudioHardware::headphone(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto key = normalizedAddress(address);
    for (const auto& h : headphones_)
        if (normalizedAddress(h.address) == key)
            return &h;
    return nullptr;
}

std::vector<AudioObjectID> SimAudioHardware::addHeadphoneAudio(const std::string& address) {
    std::lock_guard lock(mutex_);
    HeadphoneAudio audio;
    // An unknown address gets a description whose address and name are both the address given; its
    // other fields keep their defaults.
    if (const auto* known = headphone(address))
        audio = *known;
    else
        audio = {address, address};
    const auto key = normalizedAddress(address);
    std::vector<AudioObjectID> ids;
    // Matching is by substring of normalized UIDs. If any device already contains the key, its IDs
    // are returned and nothing is added, so repeated calls do not add duplicates.
    for (const auto& [id, d] : devices_)
        if (normalizedAddress(d.uid).find(key) != std::string::npos)
            ids.push_back(id);
    if (!ids.empty())
        return ids;

    // The output device's UID is the normalized key plus ":output"; it runs at the headphone's own
    // rate.
    AudioObjectID output = addDevice({key + ":output", audio.name, audio.transport, 0, 1, audio.sampleRate});
    ids.push_back(output);
    std::optional<AudioObjectID> input;
    if (audio.microphone) {
        // A headset microphone runs at telephone quality.
        input = addDevice({key + ":input", audio.name, audio.transport, 1, 0, 16000});
        ids.push_back(*input);
        // Links the output to its microphone with its music and call rates, starting at the music
        // rate with no switch pending.
        callLinks_[output] = {*input, audio.sampleRate, audio.callSampleRate, audio.sampleRate, nullptr};
    }
    // All three defaults move to the headset, each setter notifying on its own.
    if (audio.takesDefault) {
        setDefaultOutput(output);
        setDefaultSystemOutput(output);
        if (input)
            setDefaultInput(*input);
    }
    // A process may already be recording, so a new headset whose microphone just became the
    // default input may need its call rate at once.
    reconsiderCallRates();
    return ids;
}

// A headphone's output runs at its call rate while its microphone is the default input and some process
// records, and at its music rate otherwise. Like a real headset it switches a moment after the cause, and a
// cause gone before then switches nothing.
void SimAudioHardware::reconsiderCallRates() {
    std::lock_guard lock(mutex_);
    const bool recording = std::any_of(processes_.begin(), processes_.end(),
                                       [](const auto& p) { return p.second.runningInput; });
    for (auto& [output, link] : callLinks_) {
        // For example, with some process recording and this headset's microphone as the default
        // input, it wants its call rate (say 16000); in every other case it wants its music rate.
        const double wanted = recording && defaultInput_ == link.input ? link.callRate : link.musicRate;
        const auto* d = device(output);
        if (!d)
            continue;
        // A switch already heading to the wanted rate keeps its original timing.
        if (link.pending && link.target == wanted)
            continue;
        // A switch heading elsewhere is cancelled. This is how a cause that goes away before the
        // delay ends switches nothing.
        if (link.pending) {
            link.pending->cancel();
            link.pending = nullptr;
        }
        // Already at the wanted rate, so nothing is scheduled.
        if (d->sampleRate == wanted)
            continue;
        link.target = wanted;
        // The link is looked up again when the timer fires, because the device may have been
        // removed meanwhile. The rate is set, and `nominalSampleRate` notified, only if it still
        // differs.
        link.pending = dispatch_.after(callSwitchSeconds, [weak = token_.weak(), this, id = output] {
            if (!LifetimeToken::alive(weak))
                return;
            std::lock_guard lock(mutex_);
            auto found = callLinks_.find(id);
            if (found == callLinks_.end())
                return;
            found->second.pending = nullptr;
            for (auto& [other, d] : devices_)
                if (other == id && d.sampleRate != found->second.target) {
                    d.sampleRate = found->second.target;
                    notify(id, AudioSelector::nominalSampleRate);
                }
        });
    }
}

void SimAudioHardware::removeHeadphoneAudio(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto key = normalizedAddress(address);
    // Iterates over a copied ID list, so removals do not disturb the loop. Every device whose UID
    // contains the key goes, input and output alike.
    for (AudioObjectID id : deviceIDs())
        if (normalizedAddress(device(id)->uid).find(key) != std::string::npos)
            removeDevice(id);
}

// --- Processes ---

AudioObjectID SimAudioHardware::addProcess(SimAudioProcess process) {
    std::lock_guard lock(mutex_);
    // Shares the ID counter with devices, so process and device IDs never collide.
    AudioObjectID id = nextID_++;
    processes_.emplace_back(id, std::move(process));
    notify(kAudioObjectSystemObject, AudioSelector::processObjectList);
    return id;
}

bool SimAudioHardware::removeProcess(AudioObjectID id) {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(processes_.begin(), processes_.end(), [&](const auto& p) { return p.first == id; });
    if (it == processes_.end())
        return false;
    const bool recorded = it->second.runningInput;
    processes_.erase(it);
    notify(kAudioObjectSystemObject, AudioSelector::processObjectList);
    // Only `runningInput` affects call rates, so only a process that was recording triggers a
    // re-check.
    if (recorded)
        reconsiderCallRates();
    return true;
}

std::optional<AudioObjectID> SimAudioHardware::processObject(ProcessID pid) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, p] : processes_)
        if (p.pid == pid)
            return id;
    return std::nullopt;
}

const SimAudioProcess* SimAudioHardware::process(AudioObjectID id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [other, p] : processes_)
        if (other == id)
            return &p;
    return nullptr;
}

std::vector<AudioObjectID> SimAudioHardware::processIDs() const {
    std::lock_guard lock(mutex_);
    std::vector<AudioObjectID> out;
    for (const auto& [id, p] : processes_)
        out.push_back(id);
    return out;
}

void SimAudioHardware::setProcessRunning(AudioObjectID id, bool input, bool output) {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(processes_.begin(), processes_.end(), [&](const auto& p) { return p.first == id; });
    // An unknown process is ignored without a notice.
    if (it == processes_.end())
        return;
    auto& p = it->second;
    const bool wasRunning = p.runningInput || p.runningOutput;
    const bool inputChanged = p.runningInput != input;
    const bool outputChanged = p.runningOutput != output;
    p.runningInput = input;
    p.runningOutput = output;
    // Each flag is notified only when it changes, and "is running" only when the combined state
    // flips. For example, input going from on to off while output stays on notifies the
    // running-input change and re-checks rates, but sends no "is running" notice.
    if (inputChanged) {
        notify(id, AudioSelector::processIsRunningInput);
        reconsiderCallRates();
    }
    if (outputChanged)
        notify(id, AudioSelector::processIsRunningOutput);
    if (wasRunning != (input || output))
        notify(id, AudioSelector::processIsRunning);
}

// --- Faults ---

void SimAudioHardware::failRead(AudioObjectID object, std::uint32_t selector, OSStatus status,
                                std::uint32_t scope) {
    std::lock_guard lock(mutex_);
    // Faults accumulate. `findFault` returns the earliest match, so a later fault for the same
    // address has no effect until `clearFaults`.
    readFaults_.push_back({object, selector, scope, status});
}

void SimAudioHardware::refuseWrite(AudioObjectID object, std::uint32_t selector, OSStatus status) {
    std::lock_guard lock(mutex_);
    // Scope 0 makes a write fault match every scope.
    writeFaults_.push_back({object, selector, 0, status});
}

void SimAudioHardware::overrideDataSize(AudioObjectID object, const AudioPropertyAddress& address,
                                        std::uint32_t size) {
    std::lock_guard lock(mutex_);
    // Accumulates; since the size loop does not stop at a match, the last override added for an
    // address applies.
    sizeOverrides_.push_back({{object, address}, size});
}

void SimAudioHardware::addTrailingBytes(AudioObjectID object, const AudioPropertyAddress& address,
                                        std::uint32_t bytes) {
    std::lock_guard lock(mutex_);
    trailingBytes_.push_back({{object, address}, bytes});
}

void SimAudioHardware::clearFaults() {
    std::lock_guard lock(mutex_);
    readFaults_.clear();
    writeFaults_.clear();
    sizeOverrides_.clear();
    trailingBytes_.clear();
    // Scripted step outcomes are cleared along with the faults.
    scripts_.clear();
}

// --- Sound ---

void SimAudioHardware::setProcessSignal(AudioObjectID id, double level, double frequency) {
    std::lock_guard lock(mutex_);
    // The level and frequency become a tone in tap buffers of aggregates tapping this process. The
    // level also adds to `outputLevel` of the default output.
    for (auto& [other, p] : processes_)
        if (other == id) {
            p.level = level;
            p.frequency = frequency;
        }
}

void SimAudioHardware::setRecordingPermission(bool granted) {
    std::lock_guard lock(mutex_);
    recordingPermission_ = granted;
}

bool SimAudioHardware::recordingPermission() const {
    std::lock_guard lock(mutex_);
    return recordingPermission_;
}

void SimAudioHardware::setIOBufferFrames(std::uint32_t frames) {
    std::lock_guard lock(mutex_);
    // 0 is raised to 1, so the timer period and buffer sizes never become zero.
    ioBufferFrames_ = std::max<std::uint32_t>(1, frames);
}

// Takes no lock. The callers shown all hold `mutex_`, as do those of `tapByUUID`, `aggregate` and
// `findProc`.
const SimAudioDevice* SimAudioHardware::deviceByUID(const std::string& uid) const {
    for (const auto& [id, d] : devices_)
        if (d.uid == uid)
            return &d;
    return nullptr;
}

const SimAudioHardware::TapRecord* SimAudioHardware::tapByUUID(const std::string& uuid) const {
    for (const auto& [id, tap] : taps_)
        if (tap.description.uuid == uuid)
            return &tap;
    return nullptr;
}

const SimAudioHardware::AggregateRecord* SimAudioHardware::aggregate(AudioObjectID id) const {
    for (const auto& [other, a] : aggregates_)
        if (other == id)
            return &a;
    return nullptr;
}

std::shared_ptr<SimAudioHardware::IOProc> SimAudioHardware::findProc(AudioObjectID device,
                                                                     AudioDeviceIOProcID proc) const {
    for (const auto& p : procs_)
        if (p->id == proc && p->device == device)
            return p;
    return nullptr;
}

// A tap counts as read when some aggregate lists its UUID and an IO procedure on that aggregate is
// running.
bool SimAudioHardware::tapIsRead(const TapRecord& tap) const {
    for (const auto& [id, a] : aggregates_) {
        if (std::find(a.tapUUIDs.begin(), a.tapUUIDs.end(), tap.description.uuid) == a.tapUUIDs.end())
            continue;
        for (const auto& p : procs_)
            if (p->device == id && p->running)
                return true;
    }
    return false;
}

namespace {
bool taps(const TapDescription& d, AudioObjectID process) {
    // The exclusive flag inverts the list. Not exclusive with [A] taps only A; exclusive with [A]
    // taps every process but A. An empty list taps nothing, or everything when exclusive.
    bool listed = std::find(d.processes.begin(), d.processes.end(), process) != d.processes.end();
    return listed != d.exclusive;
}
} // namespace

bool SimAudioHardware::silenced(AudioObjectID process) const {
    const double now = dispatch_.now();
    for (const auto& [id, tap] : taps_) {
        // A tap with `since` later than now is not yet in effect.
        if (!taps(tap.description, process) || tap.since > now)
            continue;
        auto behavior = tap.description.muteBehavior;
        // `muted` always silences and `mutedWhenTapped` only while the tap is read; any other
        // behavior never silences.
        if (behavior == TapMuteBehavior::muted ||
            (behavior == TapMuteBehavior::mutedWhenTapped && tapIsRead(tap)))
            return true;
    }
    return false;
}

double SimAudioHardware::outputLevel(AudioObjectID deviceID) const {
    std::lock_guard lock(mutex_);
    const auto* d = device(deviceID);
    if (!d)
        return 0;
    double level = 0;
    // Process sound reaches only the default output, and silenced processes add nothing.
    if (deviceID == defaultOutput_)
        for (const auto& [id, p] : processes_)
            if (p.runningOutput && !silenced(id))
                level += p.level;
    for (const auto& p : procs_) {
        if (!p->running)
            continue;
        const auto* a = aggregate(p->device);
        // A running procedure counts for this device when it runs on it directly, or on an
        // aggregate whose main UID is this device's UID. Levels are summed without a ceiling:
        // processes at 0.3 and 0.2 plus a procedure peaking at 0.5 give 1.0.
        if (a ? a->mainUID == d->uid : p->device == deviceID)
            level += p->peak.load(std::memory_order_relaxed);
    }
    return level;
}

// --- Taps, aggregate devices and IO procedures ---

namespace {
// Simulated seconds each call blocks for when no scripted outcome gives its own.
constexpr double createTapSeconds = 0.04;
constexpr double destroyTapSeconds = 0.02;
constexpr double createAggregateSeconds = 0.15;
constexpr double destroyAggregateSeconds = 0.08;
constexpr double ioProcSeconds = 0.005;
constexpr double startSeconds = 0.05;
constexpr double stopSeconds = 0.03;

std::string stringAt(const PlistDictionary& d, const char* key) {
    auto it = d.find(key);
    // A missing key, or a value that is not a string, yields an empty string.
    const std::string* text = it == d.end() ? nullptr : it->second.asString();
    return text ? *text : std::string();
}

// The "uid" of every dictionary in the array under `key`.
std::vector<std::string> uidsAt(const PlistDictionary& d, const char* key) {
    std::vector<std::string> out;
    auto it = d.find(key);
    const PlistArray* list = it == d.end() ? nullptr : it->second.asArray();
    if (!list)
        return out;
    // Entries that are not dictionaries, or that lack a UID, are skipped. The same UID key is read
    // for both the sub-device and tap lists.
    for (const auto& item : *list)
        if (const auto* entry = item.asDictionary())
            if (auto uid = stringAt(*entry, AggregateKey::subDeviceUID); !uid.empty())
                out.push_back(uid);
    return out;
}
} // namespace

void SimAudioHardware::scriptTapStep(TapStep step, std::vector<StepOutcome> outcomes) {
    std::lock_guard lock(mutex_);
    auto& script = scripts_[step];
    // Appends, so outcomes queue in order, and each call of that step consumes one.
    script.insert(script.end(), outcomes.begin(), outcomes.end());
}

SimAudioHardware::StepOutcome SimAudioHardware::nextOutcome(TapStep step, double usualSeconds) {
    std::lock_guard lock(mutex_);
    StepOutcome outcome;
    auto& script = scripts_[step];
    // With nothing scripted, a default-constructed outcome is used.
    if (!script.empty()) {
        outcome = script.front();
        script.pop_front();
    }
    // A negative time means the usual time for the step.
    if (outcome.seconds < 0)
        outcome.seconds = usualSeconds;
    return outcome;
}

void SimAudioHardware::block(double seconds) {
    // With a virtual clock, time passes only for a call made from a labelled queue. Without one,
    // the call sleeps in real time, but never on the constructing thread.
    if (clock_) {
        if (!clock_->currentQueue().empty())
            clock_->blockFor(seconds);
    } else if (std::this_thread::get_id() != mainThread_) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

OSStatus SimAudioHardware::createProcessTap(const TapDescription& description, AudioObjectID& outTap) {
    // The outcome is consumed and the block taken before the lock, so other calls can run while
    // this one blocks.
    auto outcome = nextOutcome(TapStep::createTap, createTapSeconds);
    block(outcome.seconds);
    // Decided when the call ends: a process that went away meanwhile makes it fail.
    std::lock_guard lock(mutex_);
    OSStatus status = outcome.status;
    // An empty UUID, or one already used by another tap, gives `illegalOperation`.
    if (status == AudioStatus::ok && (description.uuid.empty() || tapByUUID(description.uuid)))
        status = AudioStatus::illegalOperation;
    // Every listed process must still exist when the call ends; the first missing one gives
    // `badObject`.
    for (AudioObjectID p : description.processes)
        if (status == AudioStatus::ok && !process(p))
            status = AudioStatus::badObject;
    AudioObjectID id = 0;
    if (status == AudioStatus::ok) {
        TapRecord tap;
        tap.description = description;
        tap.channels = description.mono ? 1 : 2;
        if (const auto* out = device(defaultOutput_))
            tap.sampleRate = out->sampleRate;
        // The time after blocking, so muting starts only when the call returns.
        tap.since = dispatch_.now();
        id = nextID_++;
        taps_.emplace_back(id, std::move(tap));
        outTap = id;
    }
    // Failures are recorded under ID 0.
    record(Call::Kind::createTap, id, {}, status);
    return status;
}

OSStatus SimAudioHardware::destroyProcessTap(AudioObjectID tap) {
    // Unscripted: this call always takes the usual time. Aggregates that list the tap keep its
    // UUID, and `describeCycle` skips UUIDs it cannot find.
    block(destroyTapSeconds);
    std::lock_guard lock(mutex_);
    auto erased = std::erase_if(taps_, [&](const auto& t) { return t.first == tap; });
    OSStatus status = erased ? AudioStatus::ok : AudioStatus::badObject;
    record(Call::Kind::destroyTap, tap, {}, status);
    return status;
}

OSStatus SimAudioHardware::createAggregateDevice(const PlistDictionary& description,
                                                 AudioObjectID& outDevice) {
    auto outcome = nextOutcome(TapStep::createAggregate, createAggregateSeconds);
    block(outcome.seconds);
    std::lock_guard lock(mutex_);
    AggregateRecord a;
    a.uid = stringAt(description, AggregateKey::uid);
    a.name = stringAt(description, AggregateKey::name);
    a.mainUID = stringAt(description, AggregateKey::mainSubDevice);
    a.subDeviceUIDs = uidsAt(description, AggregateKey::subDeviceList);
    a.tapUUIDs = uidsAt(description, AggregateKey::tapList);
    auto it = description.find(AggregateKey::isPrivate);
    // Private only when the value is a boolean and true.
    a.isPrivate = it != description.end() && it->second.asBool() && *it->second.asBool();

    OSStatus status = outcome.status;
    // The UID must be new across both plain devices and aggregates, and must not be empty.
    bool uidTaken =
        deviceByUID(a.uid) || std::any_of(aggregates_.begin(), aggregates_.end(),
                                          [&](const auto& other) { return other.second.uid == a.uid; });
    if (status == AudioStatus::ok && (a.uid.empty() || uidTaken))
        status = AudioStatus::illegalOperation;
    // A main device that is gone (or taps that are) still gives a device: its sound goes nowhere.
    AudioObjectID id = 0;
    if (status == AudioStatus::ok) {
        id = nextID_++;
        aggregates_.emplace_back(id, std::move(a));
        outDevice = id;
    }
    record(Call::Kind::createAggregate, id, {}, status);
    return status;
}

OSStatus SimAudioHardware::destroyAggregateDevice(AudioObjectID deviceID) {
    block(destroyAggregateSeconds);
    std::vector<std::shared_ptr<IOProc>> dropped;
    OSStatus status = AudioStatus::ok;
    {
        std::lock_guard lock(mutex_);
        // Returns `badDevice` when no aggregate had that ID, yet any procedures on that ID are
        // still dropped.
        auto erased = std::erase_if(aggregates_, [&](const auto& a) { return a.first == deviceID; });
        status = erased ? AudioStatus::ok : AudioStatus::badDevice;
        for (const auto& p : procs_)
            if (p->device == deviceID)
                dropped.push_back(p);
        std::erase_if(procs_, [&](const auto& p) { return p->device == deviceID; });
        record(Call::Kind::destroyAggregate, deviceID, {}, status);
    }
    // Stopped after the lock is released, because `stopProc` takes `mutex_` and waits on a running
    // cycle.
    for (auto& p : dropped)
        stopProc(p);
    return status;
}

OSStatus SimAudioHardware::createIOProcIDWithBlock(AudioObjectID deviceID, SerialQueueRef queue,
                                                   AudioDeviceIOBlock ioBlock, AudioDeviceIOProcID& outID) {
    auto outcome = nextOutcome(TapStep::createIOProc, ioProcSeconds);
    block(outcome.seconds);
    std::lock_guard lock(mutex_);
    OSStatus status = outcome.status;
    AudioDeviceIOProcID id = 0;
    // A scripted outcome marked `withoutID` keeps its status but creates nothing and hands out ID
    // 0.
    if (status == AudioStatus::ok && !outcome.withoutID) {
        if (!aggregate(deviceID) && !device(deviceID)) {
            status = AudioStatus::badDevice;
        } else if (!queue || !ioBlock) {
            status = AudioStatus::illegalOperation;
        } else {
            auto proc = std::make_shared<IOProc>();
            proc->id = id = nextProc_++;
            proc->device = deviceID;
            // The label is stored as text so `liveIOProcs` can report it after the queue is gone.
            proc->queueLabel = queue->label();
            proc->queue = queue;
            proc->block = std::move(ioBlock);
            procs_.push_back(std::move(proc));
        }
    }
    outID = id;
    record(Call::Kind::createIOProc, deviceID, {}, status, std::uint32_t(id));
    return status;
}

OSStatus SimAudioHardware::destroyIOProcID(AudioObjectID deviceID, AudioDeviceIOProcID proc) {
    return endProc(deviceID, proc, true);
}

OSStatus SimAudioHardware::deviceStart(AudioObjectID deviceID, AudioDeviceIOProcID proc) {
    auto outcome = nextOutcome(TapStep::start, startSeconds);
    block(outcome.seconds);
    std::lock_guard lock(mutex_);
    OSStatus status = outcome.status;
    std::shared_ptr<IOProc> p;
    if (status == AudioStatus::ok) {
        p = findProc(deviceID, proc);
        if (!p)
            status = aggregate(deviceID) || device(deviceID) ? AudioStatus::illegalOperation
                                                             : AudioStatus::badDevice;
    }
    // Starting a procedure that already runs succeeds and changes nothing.
    if (status == AudioStatus::ok && !p->running) {
        {
            // `callable` is set before `running`, so the first tick never meets a closed gate.
            std::lock_guard cycle(p->cycleMutex);
            p->callable = true;
        }
        p->running = true;
        const auto* a = aggregate(deviceID);
        const auto* main = a ? deviceByUID(a->mainUID) : device(deviceID);
        // One tick per buffer: 512 frames at 48000 Hz give about 0.0107 s. If the aggregate's main
        // device is gone, 48000 Hz is used.
        double period = double(ioBufferFrames_) / (main ? main->sampleRate : 48000.0);
        // The timer holds only weak references, so it neither keeps the procedure alive nor runs
        // after the hardware is gone.
        p->timer = dispatch_.every(period, 0, [this, weak = token_.weak(), wp = std::weak_ptr<IOProc>(p)] {
            if (!LifetimeToken::alive(weak))
                return;
            if (auto proc = wp.lock())
                postCycle(proc);
        });
    }
    record(Call::Kind::start, deviceID, {}, status, std::uint32_t(proc));
    return status;
}

OSStatus SimAudioHardware::deviceStop(AudioObjectID deviceID, AudioDeviceIOProcID proc) {
    return endProc(deviceID, proc, false);
}

OSStatus SimAudioHardware::endProc(AudioObjectID deviceID, AudioDeviceIOProcID proc, bool destroy) {
    // Destroying blocks for the IO-procedure time and stopping for the stop time; neither is
    // scripted.
    block(destroy ? ioProcSeconds : stopSeconds);
    std::shared_ptr<IOProc> found;
    OSStatus status = AudioStatus::ok;
    {
        std::lock_guard lock(mutex_);
        found = findProc(deviceID, proc);
        status = found ? AudioStatus::ok : AudioStatus::illegalOperation;
        // Destroying removes the procedure from the list before it is stopped, so no later lookup
        // finds it. A plain stop leaves it in place so it can be started again.
        if (destroy)
            std::erase(procs_, found);
        record(destroy ? Call::Kind::destroyIOProc : Call::Kind::stop, deviceID, {}, status,
               std::uint32_t(proc));
    }
    if (found)
        stopProc(found);
    return status;
}

void SimAudioHardware::stopProc(const std::shared_ptr<IOProc>& proc) {
    CancellableRef timer;
    {
        std::lock_guard lock(mutex_);
        // Cleared under the lock first, so a tick already queued finds it stopped in `postCycle`.
        proc->running = false;
        timer = std::move(proc->timer);
        proc->timer.reset();
        proc->peak.store(0, std::memory_order_relaxed);
    }
    // Outside the lock: the timer's own run takes it.
    if (timer)
        timer->cancel();
    // Waits for a cycle under way; none calls the block afterwards.
    std::lock_guard cycle(proc->cycleMutex);
    // Taking `cycleMutex` waits for a cycle under way; `runCycle` then sees `callable` false and
    // returns without calling the block.
    proc->callable = false;
}

// On the main queue, at each cycle's time.
void SimAudioHardware::postCycle(const std::shared_ptr<IOProc>& proc) {
    CycleShape shape;
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(mutex_);
        // A tick racing a stop posts nothing.
        if (!proc->running)
            return;
        queue = proc->queue.lock();
        // A queue that has already gone ends the cycle quietly.
        if (!queue)
            return;
        // The shape is worked out under the lock, so the cycle on the other queue needs none of
        // the hardware's state.
        shape = describeCycle(*proc);
    }
    // Holds the procedure weakly; a procedure destroyed before the cycle runs is skipped.
    queue->async([weak = std::weak_ptr<IOProc>(proc), shape = std::move(shape)] {
        if (auto p = weak.lock())
            runCycle(*p, shape);
    });
}

SimAudioHardware::CycleShape SimAudioHardware::describeCycle(const IOProc& proc) const {
    CycleShape shape;
    shape.frames = ioBufferFrames_;
    // For an aggregate, the main device found by UID gives the rate and streams; otherwise the
    // procedure's own device does.
    const auto* a = aggregate(proc.device);
    const auto* main = a ? deviceByUID(a->mainUID) : device(proc.device);
    if (main) {
        shape.sampleRate = main->sampleRate;
        // Every input stream carries a 1000 Hz tone at the device's microphone level.
        for (int i = 0; i < main->inputStreams; ++i)
            shape.input.push_back({std::uint32_t(main->inputChannels), {{main->microphoneLevel, 1000.0}}});
        for (int i = 0; i < main->outputStreams; ++i)
            shape.output.push_back(std::uint32_t(main->outputChannels));
    } else {
        // The main device is gone: the aggregate keeps its own clock and its sound goes nowhere.
        shape.output.push_back(2);
    }
    // Plain devices get no tap buffers; only aggregates read taps.
    if (!a)
        return shape;
    for (const auto& uuid : a->tapUUIDs) {
        const auto* tap = tapByUUID(uuid);
        if (!tap)
            continue;
        CycleShape::Buffer buffer{std::uint32_t(tap->channels), {}};
        // Without recording permission, tap buffers still appear but stay silent. For example, an
        // aggregate with a 1-channel microphone and two stereo taps gets input buffers of 1, 2 and
        // 2 channels.
        if (recordingPermission_)
            for (const auto& [id, p] : processes_)
                if (p.runningOutput && taps(tap->description, id))
                    buffer.tones.push_back({p.level, p.frequency});
        shape.input.push_back(std::move(buffer));
    }
    return shape;
}

// On the procedure's queue.
void SimAudioHardware::runCycle(IOProc& p, const CycleShape& shape) {
    // Held for the whole cycle, block call included, which is what makes `stopProc` wait.
    std::lock_guard lock(p.cycleMutex);
    if (!p.callable)
        return;
    // Each direction gets one zeroed sample array with interleaved channels, and each buffer
    // points at its slice. For buffers of 1 and 2 channels at 4 frames: 12 floats, buffer 0 at
    // offset 0 with 16 bytes, buffer 1 at offset 4 with 32 bytes.
    auto lay = [&](std::vector<float>& samples, std::vector<AudioBuffer>& buffers, auto channelsOf,
                   std::size_t count) {
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i)
            total += channelsOf(i) * shape.frames;
        // Zero-filled, so outputs start silent and tone-less inputs stay silent.
        samples.assign(total, 0.0f);
        buffers.clear();
        float* cursor = samples.data();
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t channels = channelsOf(i);
            buffers.push_back({channels, std::uint32_t(channels * shape.frames * sizeof(float)), cursor});
            cursor += channels * shape.frames;
        }
    };
    lay(
        p.inputSamples, p.inputBuffers, [&](std::size_t i) { return shape.input[i].channels; },
        shape.input.size());
    lay(
        p.outputSamples, p.outputBuffers, [&](std::size_t i) { return shape.output[i]; },
        shape.output.size());

    constexpr double twoPi = 6.283185307179586;
    for (std::size_t i = 0; i < shape.input.size(); ++i) {
        const auto& b = shape.input[i];
        if (b.tones.empty())
            continue;
        auto* out = static_cast<float*>(p.inputBuffers[i].data);
        for (std::uint32_t f = 0; f < shape.frames; ++f) {
            // Time runs from the procedure's total frame count, not from zero each cycle: frame
            // 480 at 48000 Hz is t = 0.01 s.
            double t = double(p.frame + f) / shape.sampleRate;
            double s = 0;
            for (const auto& tone : b.tones)
                s += tone.level * std::sin(twoPi * tone.frequency * t);
            // Every channel of the frame gets the same summed value.
            for (std::uint32_t c = 0; c < b.channels; ++c)
                out[f * b.channels + c] = float(s);
        }
    }

    AudioBufferList input{std::uint32_t(p.inputBuffers.size()), p.inputBuffers.data()};
    AudioBufferList output{std::uint32_t(p.outputBuffers.size()), p.outputBuffers.data()};
    p.block(&input, &output);

    float peak = 0;
    // Measured after the block has written its output.
    for (float v : p.outputSamples)
        peak = std::max(peak, std::fabs(v));
    p.peak.store(peak, std::memory_order_relaxed);
    p.frame += shape.frames;
    p.cycles.fetch_add(1, std::memory_order_relaxed);
}

// Snapshots copied under the lock, like the two listings that follow.
std::vector<SimAudioHardware::LiveTap> SimAudioHardware::liveTaps() const {
    std::lock_guard lock(mutex_);
    std::vector<LiveTap> out;
    for (const auto& [id, tap] : taps_)
        out.push_back({id, tap.description});
    return out;
}

std::vector<SimAudioHardware::LiveAggregate> SimAudioHardware::liveAggregates() const {
    std::lock_guard lock(mutex_);
    std::vector<LiveAggregate> out;
    for (const auto& [id, a] : aggregates_)
        out.push_back({id, a.uid, a.name, a.mainUID, a.subDeviceUIDs, a.tapUUIDs, a.isPrivate});
    return out;
}

std::vector<SimAudioHardware::LiveIOProc> SimAudioHardware::liveIOProcs() const {
    std::lock_guard lock(mutex_);
    std::vector<LiveIOProc> out;
    for (const auto& p : procs_)
        out.push_back(
            {p->id, p->device, p->running, p->queueLabel, p->cycles.load(std::memory_order_relaxed)});
    return out;
}

// True while any tap, aggregate or IO procedure remains, running or not.
bool SimAudioHardware::hasLiveTapObjects() const {
    std::lock_guard lock(mutex_);
    return !taps_.empty() || !aggregates_.empty() || !procs_.empty();
}

} // namespace tw::sim
