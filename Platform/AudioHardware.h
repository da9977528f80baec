#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

// String-valued properties are read as one reference (8 bytes). A non-null reference is owned by the
// reader, who deletes it.
using AudioStringRef = std::string*;

// A property listener block. The hardware keeps the very object it was given: removing a listener
// names the same object, so the handle (not the function inside it) is the registration's identity.
using AudioListenerBlock = std::function<void(AudioObjectID object, const AudioPropertyAddress& changed)>;
using AudioListenerBlockRef = std::shared_ptr<const AudioListenerBlock>;

// The audio system's object-and-property model: the system object, its devices and its process
// objects, each with properties addressed by selector, scope and element. Calls come from the main
// thread; listener blocks run asynchronously on the main queue, also for changes the caller made.
// Process taps, aggregate devices and IO procedures join this interface when the per-app volume needs
// them.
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
};

} // namespace tw
