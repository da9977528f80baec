#pragma once

#include "Platform/AudioHardware.h" // OSStatus, fourCC

#include <cstdint>
#include <functional>

namespace tw {

// System-wide hot keys of the process: a key code with modifier bits, registered under an identity; a
// press reaches the process's hot-key-pressed handler as an event that carries that identity.
struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
};

// The system's reference to a registered hot key; `none` is no reference.
enum class HotKeyRef : std::uintptr_t { none = 0 };

namespace hotkeystatus {
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus eventNotHandled = -9874;
inline constexpr OSStatus eventParameterNotFound = -9870;
inline constexpr OSStatus eventHotKeyExists = -9878;
inline constexpr OSStatus eventHotKeyInvalid = -9879;
} // namespace hotkeystatus

// A hot-key-pressed event as the handler sees it.
class HotKeyEvent {
public:
    virtual ~HotKeyEvent() = default;
    // Reads the event's direct-object parameter as a hot-key identity; `out` is untouched on failure.
    virtual OSStatus hotKeyID(HotKeyID& out) const = 0;
};

// Called by the system's event dispatch for every hot-key press of the process. Returning
// `eventNotHandled` passes the event on to the next handler.
using HotKeyPressedHandler = std::function<OSStatus(const HotKeyEvent&)>;

class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // Installs a handler for keyboard hot-key-pressed events on the application event target. There is
    // no way to remove it.
    virtual OSStatus installHotKeyPressedHandler(HotKeyPressedHandler handler) = 0;
    // Registers on the application event target, no options. `ref` is set on success.
    virtual OSStatus registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                    HotKeyRef& ref) = 0;
    virtual OSStatus unregisterHotKey(HotKeyRef ref) = 0;
};

} // namespace tw
