#pragma once

#include "Platform/Dispatch.h"
#include "Platform/PlistValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

using AudioObjectID = std::uint32_t;
// A status as the audio system reports it: 0 is success, anything else names the failure.
using OSStatus = std::int32_t;

// A four-character code as the audio system stores it: big-endian, 'dev#' is 0x64657623.
constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}
static_assert(fourCC("dev#") == 0x64657623);

inline constexpr AudioObjectID kAudioObjectUnknown = 0;
inline constexpr AudioObjectID kAudioObjectSystemObject = 1;
inline constexpr std::uint32_t kAudioObjectPropertyElementMain = 0;

namespace AudioSelector {
// System object.
inline constexpr std::uint32_t devices = fourCC("dev#");
inline constexpr std::uint32_t defaultInputDevice = fourCC("dIn ");
inline constexpr std::uint32_t defaultOutputDevice = fourCC("dOut");
inline constexpr std::uint32_t defaultSystemOutputDevice = fourCC("sOut");
inline constexpr std::uint32_t processObjectList = fourCC("prs#");
// Devices.
inline constexpr std::uint32_t deviceUID = fourCC("uid ");
inline constexpr std::uint32_t name = fourCC("lnam");
inline constexpr std::uint32_t transportType = fourCC("tran");
inline constexpr std::uint32_t streams = fourCC("stm#");
inline constexpr std::uint32_t nominalSampleRate = fourCC("nsrt");
// Process objects.
inline constexpr std::uint32_t processPID = fourCC("ppid");
inline constexpr std::uint32_t processBundleID = fourCC("pbid");
inline constexpr std::uint32_t processIsRunningInput = fourCC("piri");
inline constexpr std::uint32_t processIsRunningOutput = fourCC("piro");
inline constexpr std::uint32_t processIsRunning = fourCC("pir?");
// Process taps: their stream format, an AudioStreamBasicDescription.
inline constexpr std::uint32_t tapFormat = fourCC("tfmt");
} // namespace AudioSelector

namespace AudioScope {
inline constexpr std::uint32_t global = fourCC("glob");
inline constexpr std::uint32_t input = fourCC("inpt");
inline constexpr std::uint32_t output = fourCC("outp");
} // namespace AudioScope

namespace AudioTransport {
inline constexpr std::uint32_t builtIn = fourCC("bltn");
inline constexpr std::uint32_t bluetooth = fourCC("blue");
inline constexpr std::uint32_t bluetoothLE = fourCC("blea");
inline constexpr std::uint32_t usb = fourCC("usb ");
inline constexpr std::uint32_t aggregate = fourCC("grup");
} // namespace AudioTransport

namespace AudioStatus {
inline constexpr OSStatus ok = 0;
inline constexpr OSStatus badDevice = OSStatus(fourCC("!dev")); // 560227702
inline constexpr OSStatus badObject = OSStatus(fourCC("!obj"));
inline constexpr OSStatus unknownProperty = OSStatus(fourCC("who?"));
inline constexpr OSStatus badPropertySize = OSStatus(fourCC("!siz"));
inline constexpr OSStatus illegalOperation = OSStatus(fourCC("nope"));
} // namespace AudioStatus
static_assert(AudioStatus::badDevice == 560227702);

struct AudioPropertyAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = AudioScope::global;
    std::uint32_t element = kAudioObjectPropertyElementMain;
    bool operator==(const AudioPropertyAddress&) const = default;
};

// A stream format as the audio system describes it (40 bytes, its own layout).
struct AudioStreamBasicDescription {
    double sampleRate = 0;
    std::uint32_t formatID = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);
inline constexpr std::uint32_t kAudioFormatLinearPCM = fourCC("lpcm");

// What a process tap does to the sound of the processes it taps.
enum class TapMuteBehavior : std::int32_t {
    unmuted = 0,
    // Silenced for as long as the tap exists.
    muted = 1,
    // Silenced only while someone reads the tap.
    mutedWhenTapped = 2,
};

// The description a process tap is created from.
struct TapDescription {
    // The process objects tapped (or, when `exclusive`, every process but these).
    std::vector<AudioObjectID> processes;
    bool exclusive = false;
    bool mono = false;
    bool mixdown = true;
    // The tap's UUID in its standard upper-case text form; an aggregate device names the tap by it.
    std::string uuid;
    std::string name;
    // Visible only to the process that made it.
    bool isPrivate = false;
    TapMuteBehavior muteBehavior = TapMuteBehavior::unmuted;

    // A stereo mixdown of exactly these processes.
    static TapDescription stereoMixdown(std::vector<AudioObjectID> processes) {
        TapDescription d;
        d.processes = std::move(processes);
        return d;
    }
};

// Keys of the dictionary an aggregate device is created from.
namespace AggregateKey {
inline constexpr const char* name = "name";
inline constexpr const char* uid = "uid";
// The main sub-device's UID: it supplies the clock.
inline constexpr const char* mainSubDevice = "master";
inline constexpr const char* isPrivate = "private";
inline constexpr const char* isStacked = "stacked";
inline constexpr const char* tapAutoStart = "tapautostart";
// An array of dictionaries, each with "uid".
inline constexpr const char* subDeviceList = "subdevices";
// An array of dictionaries, each with "uid" (the tap's UUID) and "drift".
inline constexpr const char* tapList = "taps";
inline constexpr const char* subDeviceUID = "uid";
inline constexpr const char* subTapUID = "uid";
inline constexpr const char* subTapDriftCompensation = "drift";
} // namespace AggregateKey

// One IO cycle's buffers: 32-bit float samples, the channels of a buffer interleaved.
struct AudioBuffer {
    std::uint32_t numberChannels = 0;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};
struct AudioBufferList {
    std::uint32_t numberBuffers = 0;
    AudioBuffer* buffers = nullptr;
};

// The work of one IO cycle: reads the device's input, writes its output. Runs on the queue given at
// creation under real-time constraints.
using AudioDeviceIOBlock = std::function<void(const AudioBufferList* input, AudioBufferList* output)>;
// Names an IO procedure of a device; 0 is none.
using AudioDeviceIOProcID = std::uint64_t;

// String-valued properties are read as one reference (8 bytes). A non-null reference is owned by the
// reader, who deletes it.
using AudioStringRef = std::string*;

// A property listener block. The hardware keeps the very object it was given: removing a listener
// names the same object, so the handle (not the function inside it) is the registration's identity.
using AudioListenerBlock = std::function<void(AudioObjectID object, const AudioPropertyAddress& changed)>;
using AudioListenerBlockRef = std::shared_ptr<const AudioListenerBlock>;

// The audio system's object-and-property model: the system object, its devices and its process
// objects, each with properties addressed by selector, scope and element; process taps, private
// aggregate devices and their IO procedures. Property calls come from the main thread; taps, aggregate
// devices and IO procedures are made and taken down on a serial queue (they block for a while).
// Listener blocks run asynchronously on the main queue, also for changes the caller made.
class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    virtual OSStatus getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress& address,
                                         std::uint32_t& size) = 0;
    // `ioSize` holds the buffer's size in bytes and receives the number written.
    virtual OSStatus getPropertyData(AudioObjectID object, const AudioPropertyAddress& address,
                                     std::uint32_t& ioSize, void* data) = 0;
    virtual OSStatus setPropertyData(AudioObjectID object, const AudioPropertyAddress& address,
                                     std::uint32_t size, const void* data) = 0;

    virtual OSStatus addPropertyListenerBlock(AudioObjectID object, const AudioPropertyAddress& address,
                                              AudioListenerBlockRef block) = 0;
    virtual OSStatus removePropertyListenerBlock(AudioObjectID object, const AudioPropertyAddress& address,
                                                 const AudioListenerBlockRef& block) = 0;

    // A process tap from `description`; on success `outTap` is its object id.
    virtual OSStatus createProcessTap(const TapDescription& description, AudioObjectID& outTap) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;
    // An aggregate device from a description with the `AggregateKey` keys.
    virtual OSStatus createAggregateDevice(const PlistDictionary& description, AudioObjectID& outDevice) = 0;
    virtual OSStatus destroyAggregateDevice(AudioObjectID device) = 0;
    // An IO procedure of `device` whose block runs on `queue` for every IO cycle once the device is
    // started with it. Status 0 with `outID` 0 is possible and means that nothing was made.
    virtual OSStatus createIOProcIDWithBlock(AudioObjectID device, SerialQueueRef queue,
                                             AudioDeviceIOBlock block, AudioDeviceIOProcID& outID) = 0;
    virtual OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) = 0;
    // Starts and stops the device's IO cycles for this procedure. Once `stop` returns the block is not
    // running and is not called again.
    virtual OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) = 0;
    virtual OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) = 0;
};

} // namespace tw
