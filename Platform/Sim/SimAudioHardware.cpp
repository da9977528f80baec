#include "SimAudioHardware.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <variant>

namespace tw::sim {

namespace {
bool isDefaultSelector(std::uint32_t selector) {
    return selector == AudioSelector::defaultInputDevice || selector == AudioSelector::defaultOutputDevice ||
           selector == AudioSelector::defaultSystemOutputDevice;
}
} // namespace

struct SimAudioHardware::Value {
    std::variant<std::vector<std::uint32_t>, std::uint32_t, double, std::string> data;
    // Bytes an array's data runs past its last item.
    std::uint32_t trailing = 0;

    std::uint32_t size() const {
        switch (data.index()) {
        case 0:
            return std::uint32_t(std::get<0>(data).size() * sizeof(std::uint32_t)) + trailing;
        case 1:
            return sizeof(std::uint32_t);
        case 2:
            return sizeof(double);
        default:
            return sizeof(AudioStringRef);
        }
    }
};

SimAudioHardware::SimAudioHardware(Dispatch& dispatch) : dispatch_(dispatch) {}

SimAudioHardware::~SimAudioHardware() = default;

std::string SimAudioHardware::normalizedAddress(const std::string& address) {
    std::string out;
    for (char c : address)
        out += c == ':' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void SimAudioHardware::record(Call::Kind kind, AudioObjectID object, const AudioPropertyAddress& address,
                              OSStatus status, std::uint32_t value, std::uint32_t givenSize) {
    // The agent polls for as long as it runs: keep the recent calls, not all of them.
    if (calls_.size() >= maxRecordedCalls)
        calls_.erase(calls_.begin(), calls_.begin() + maxRecordedCalls / 2);
    calls_.push_back({kind, object, address, status, value, givenSize});
}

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
    if (auto* fault = findFault(readFaults_, object, address))
        return fault->status;
    const auto sel = address.selector;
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
    return AudioStatus::badObject;
}

OSStatus SimAudioHardware::readWithTrailing(AudioObjectID object, const AudioPropertyAddress& address,
                                            Value& out) const {
    OSStatus status = read(object, address, out);
    if (status == AudioStatus::ok && out.data.index() == 0)
        for (const auto& [key, bytes] : trailingBytes_)
            if (key.first == object && key.second == address)
                out.trailing = bytes;
    return status;
}

OSStatus SimAudioHardware::getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress& address,
                                               std::uint32_t& size) {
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
    const std::uint32_t givenSize = ioSize;
    Value value;
    OSStatus status = readWithTrailing(object, address, value);
    if (status == AudioStatus::ok) {
        if (auto* list = std::get_if<std::vector<std::uint32_t>>(&value.data)) {
            // Arrays fill what fits, byte by byte: every byte the caller says it has may be written, so a
            // caller that overstates its buffer is caught (by the sanitizer, and by `givenSize`).
            std::vector<unsigned char> bytes(value.size(), 0xA5);
            if (!list->empty())
                std::memcpy(bytes.data(), list->data(), list->size() * 4);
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
        } else {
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
    std::uint32_t value = 0;
    if (size == sizeof value && data)
        std::memcpy(&value, data, sizeof value);
    OSStatus status = AudioStatus::ok;
    Value current;
    if (auto* fault = findFault(writeFaults_, object, address)) {
        status = fault->status;
    } else if (OSStatus readable = read(object, address, current); readable == AudioStatus::badObject) {
        status = readable;
    } else if (object != kAudioObjectSystemObject || !isDefaultSelector(address.selector)) {
        status = readable == AudioStatus::ok ? AudioStatus::illegalOperation : AudioStatus::unknownProperty;
    } else if (size != sizeof value || !data) {
        status = AudioStatus::badPropertySize;
    } else {
        status = writeDefault(address.selector, value);
    }
    record(Call::Kind::set, object, address, status, value);
    return status;
}

OSStatus SimAudioHardware::writeDefault(std::uint32_t selector, AudioObjectID id) {
    const auto* d = device(id);
    bool fits =
        d && (selector == AudioSelector::defaultInputDevice ? d->inputStreams > 0 : d->outputStreams > 0);
    if (!fits)
        return AudioStatus::badDevice;
    changeDefault(selector, id);
    return AudioStatus::ok;
}

AudioObjectID& SimAudioHardware::defaultFor(std::uint32_t selector) {
    if (selector == AudioSelector::defaultInputDevice)
        return defaultInput_;
    if (selector == AudioSelector::defaultOutputDevice)
        return defaultOutput_;
    return defaultSystemOutput_;
}

void SimAudioHardware::changeDefault(std::uint32_t selector, AudioObjectID id) {
    auto& slot = defaultFor(selector);
    if (slot == id)
        return;
    slot = id;
    notify(kAudioObjectSystemObject, selector);
    if (selector == AudioSelector::defaultInputDevice && insistence_ && insistence_->id != id)
        dispatch_.after(
            insistence_->delay, [weak = token_.weak(), this, generation = insistence_->generation] {
                if (LifetimeToken::alive(weak) && insistence_ && insistence_->generation == generation)
                    changeDefault(AudioSelector::defaultInputDevice, insistence_->id);
            });
}

void SimAudioHardware::insistOnDefaultInput(std::optional<AudioObjectID> id, double delay) {
    insistence_.reset();
    if (id) {
        insistence_ = Insistence{*id, delay, ++insistenceGeneration_};
        if (defaultInput_ != *id)
            changeDefault(AudioSelector::defaultInputDevice, *id);
    }
}

void SimAudioHardware::setDefaultInput(AudioObjectID id) {
    changeDefault(AudioSelector::defaultInputDevice, id);
}
void SimAudioHardware::setDefaultOutput(AudioObjectID id) {
    changeDefault(AudioSelector::defaultOutputDevice, id);
}
void SimAudioHardware::setDefaultSystemOutput(AudioObjectID id) {
    changeDefault(AudioSelector::defaultSystemOutputDevice, id);
}

// --- Listeners ---

OSStatus SimAudioHardware::addPropertyListenerBlock(AudioObjectID object, const AudioPropertyAddress& address,
                                                    AudioListenerBlockRef block) {
    OSStatus status = block ? AudioStatus::ok : AudioStatus::illegalOperation;
    if (block)
        registrations_.push_back({nextRegistration_++, object, address, std::move(block)});
    record(Call::Kind::addListener, object, address, status);
    return status;
}

OSStatus SimAudioHardware::removePropertyListenerBlock(AudioObjectID object,
                                                       const AudioPropertyAddress& address,
                                                       const AudioListenerBlockRef& block) {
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

std::size_t SimAudioHardware::listenerCount(AudioObjectID object, const AudioPropertyAddress& address) const {
    return std::size_t(
        std::count_if(registrations_.begin(), registrations_.end(),
                      [&](const Registration& r) { return r.object == object && r.address == address; }));
}

void SimAudioHardware::notify(AudioObjectID object, std::uint32_t selector, std::uint32_t scope) {
    const AudioPropertyAddress changed{selector, scope, kAudioObjectPropertyElementMain};
    for (const auto& r : registrations_) {
        if (r.object != object || r.address != changed)
            continue;
        // Delivered later on the main queue, and only while the block is still registered then.
        dispatch_.async([weak = token_.weak(), this, id = r.id, block = r.block, object, changed] {
            if (!LifetimeToken::alive(weak))
                return;
            bool registered = std::any_of(registrations_.begin(), registrations_.end(),
                                          [&](const Registration& r) { return r.id == id; });
            if (registered)
                (*block)(object, changed);
        });
    }
}

// --- Devices ---

AudioObjectID SimAudioHardware::addDevice(SimAudioDevice device) {
    AudioObjectID id = nextID_++;
    std::vector<AudioObjectID> streams;
    for (int i = 0; i < device.inputStreams + device.outputStreams; ++i)
        streams.push_back(nextID_++);
    streams_[id] = std::move(streams);
    devices_.emplace_back(id, std::move(device));
    notify(kAudioObjectSystemObject, AudioSelector::devices);
    return id;
}

bool SimAudioHardware::removeDevice(AudioObjectID id) {
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.first == id; });
    if (it == devices_.end())
        return false;
    devices_.erase(it);
    streams_.erase(id);
    notify(kAudioObjectSystemObject, AudioSelector::devices);
    // The system moves a vanished default to the first device left that can take it.
    auto fallback = [&](bool input) -> AudioObjectID {
        for (const auto& [other, d] : devices_)
            if (input ? d.inputStreams > 0 : d.outputStreams > 0)
                return other;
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
    for (const auto& [id, d] : devices_)
        if (d.uid == uid)
            return id;
    return std::nullopt;
}

const SimAudioDevice* SimAudioHardware::device(AudioObjectID id) const {
    for (const auto& [other, d] : devices_)
        if (other == id)
            return &d;
    return nullptr;
}

std::vector<AudioObjectID> SimAudioHardware::deviceIDs() const {
    std::vector<AudioObjectID> out;
    for (const auto& [id, d] : devices_)
        out.push_back(id);
    return out;
}

// --- Headphones ---

void SimAudioHardware::describeHeadphone(HeadphoneAudio headphone) {
    auto key = normalizedAddress(headphone.address);
    std::erase_if(headphones_, [&](const HeadphoneAudio& h) { return normalizedAddress(h.address) == key; });
    headphones_.push_back(std::move(headphone));
}

const HeadphoneAudio* SimAudioHardware::headphone(const std::string& address) const {
    auto key = normalizedAddress(address);
    for (const auto& h : headphones_)
        if (normalizedAddress(h.address) == key)
            return &h;
    return nullptr;
}

std::vector<AudioObjectID> SimAudioHardware::addHeadphoneAudio(const std::string& address) {
    HeadphoneAudio audio;
    if (const auto* known = headphone(address))
        audio = *known;
    else
        audio = {address, address};
    const auto key = normalizedAddress(address);
    std::vector<AudioObjectID> ids;
    for (const auto& [id, d] : devices_)
        if (normalizedAddress(d.uid).find(key) != std::string::npos)
            ids.push_back(id);
    if (!ids.empty())
        return ids;

    AudioObjectID output = addDevice({key + ":output", audio.name, audio.transport, 0, 1, audio.sampleRate});
    ids.push_back(output);
    std::optional<AudioObjectID> input;
    if (audio.microphone) {
        // A headset microphone runs at telephone quality.
        input = addDevice({key + ":input", audio.name, audio.transport, 1, 0, 16000});
        ids.push_back(*input);
    }
    if (audio.takesDefault) {
        setDefaultOutput(output);
        setDefaultSystemOutput(output);
        if (input)
            setDefaultInput(*input);
    }
    return ids;
}

void SimAudioHardware::removeHeadphoneAudio(const std::string& address) {
    const auto key = normalizedAddress(address);
    for (AudioObjectID id : deviceIDs())
        if (normalizedAddress(device(id)->uid).find(key) != std::string::npos)
            removeDevice(id);
}

// --- Processes ---

AudioObjectID SimAudioHardware::addProcess(SimAudioProcess process) {
    AudioObjectID id = nextID_++;
    processes_.emplace_back(id, std::move(process));
    notify(kAudioObjectSystemObject, AudioSelector::processObjectList);
    return id;
}

bool SimAudioHardware::removeProcess(AudioObjectID id) {
    auto it =
        std::find_if(processes_.begin(), processes_.end(), [&](const auto& p) { return p.first == id; });
    if (it == processes_.end())
        return false;
    processes_.erase(it);
    notify(kAudioObjectSystemObject, AudioSelector::processObjectList);
    return true;
}

std::optional<AudioObjectID> SimAudioHardware::processObject(ProcessID pid) const {
    for (const auto& [id, p] : processes_)
        if (p.pid == pid)
            return id;
    return std::nullopt;
}

const SimAudioProcess* SimAudioHardware::process(AudioObjectID id) const {
    for (const auto& [other, p] : processes_)
        if (other == id)
            return &p;
    return nullptr;
}

std::vector<AudioObjectID> SimAudioHardware::processIDs() const {
    std::vector<AudioObjectID> out;
    for (const auto& [id, p] : processes_)
        out.push_back(id);
    return out;
}

void SimAudioHardware::setProcessRunning(AudioObjectID id, bool input, bool output) {
    auto it =
        std::find_if(processes_.begin(), processes_.end(), [&](const auto& p) { return p.first == id; });
    if (it == processes_.end())
        return;
    auto& p = it->second;
    const bool wasRunning = p.runningInput || p.runningOutput;
    const bool inputChanged = p.runningInput != input;
    const bool outputChanged = p.runningOutput != output;
    p.runningInput = input;
    p.runningOutput = output;
    if (inputChanged)
        notify(id, AudioSelector::processIsRunningInput);
    if (outputChanged)
        notify(id, AudioSelector::processIsRunningOutput);
    if (wasRunning != (input || output))
        notify(id, AudioSelector::processIsRunning);
}

// --- Faults ---

void SimAudioHardware::failRead(AudioObjectID object, std::uint32_t selector, OSStatus status,
                                std::uint32_t scope) {
    readFaults_.push_back({object, selector, scope, status});
}

void SimAudioHardware::refuseWrite(AudioObjectID object, std::uint32_t selector, OSStatus status) {
    writeFaults_.push_back({object, selector, 0, status});
}

void SimAudioHardware::overrideDataSize(AudioObjectID object, const AudioPropertyAddress& address,
                                        std::uint32_t size) {
    sizeOverrides_.push_back({{object, address}, size});
}

void SimAudioHardware::addTrailingBytes(AudioObjectID object, const AudioPropertyAddress& address,
                                        std::uint32_t bytes) {
    trailingBytes_.push_back({{object, address}, bytes});
}

void SimAudioHardware::clearFaults() {
    readFaults_.clear();
    writeFaults_.clear();
    sizeOverrides_.clear();
    trailingBytes_.clear();
}

} // namespace tw::sim
