#pragma once

#include "Platform/Dispatch.h"
#include "Platform/HotKeyService.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tw::sim {

// The simulated hot-key service. A combination is refused while another application holds it or the
// process already registered it. A press of a registered combination reaches the installed handlers
// later, on the main queue, as the event loop dispatches it; newest handler first, until one handles it.
class SimHotKeys : public HotKeyService {
public:
    explicit SimHotKeys(Dispatch& dispatch);
    ~SimHotKeys() override;
    SimHotKeys(const SimHotKeys&) = delete;
    SimHotKeys& operator=(const SimHotKeys&) = delete;

    // HotKeyService
    OSStatus installHotKeyPressedHandler(HotKeyPressedHandler handler) override;
    OSStatus registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                            HotKeyRef& ref) override;
    OSStatus unregisterHotKey(HotKeyRef ref) override;

    // --- Steering face ---
    // Another application (or the system) holds the combination, or lets it go.
    void takeByOtherApp(std::uint32_t keyCode, std::uint32_t modifiers);
    void releaseByOtherApp(std::uint32_t keyCode, std::uint32_t modifiers);
    // The next registration answers `status`; with `status` 0 it yields no reference.
    void failNextRegistration(OSStatus status) { nextFailure_ = status; }
    // The user presses the combination. Returns whether one of the process's hot keys matched; its
    // event reaches the handlers on the main queue.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);
    // An event whose identity cannot be read reaches the handlers.
    void pressUnreadable();

    // --- Record face ---
    struct Registration {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        HotKeyID id;
        HotKeyRef ref;
    };
    // The process's live hot keys, in registration order.
    std::vector<Registration> registered() const;
    int handlersInstalled() const { return int(handlers_.size()); }
    // Events delivered to the handlers, and whether a handler is running now.
    int eventsDelivered() const { return eventsDelivered_; }
    bool inHandler() const { return inHandler_; }
    // The most recent statuses the handlers returned, in order (see RecentRecords.h).
    const std::vector<OSStatus>& handlerResults() const { return handlerResults_; }

private:
    void deliver(std::optional<HotKeyID> id);
    static std::uint64_t key(std::uint32_t keyCode, std::uint32_t modifiers) {
        return (std::uint64_t(keyCode) << 32) | modifiers;
    }

    Dispatch& dispatch_;
    std::vector<HotKeyPressedHandler> handlers_;
    std::map<std::uintptr_t, Registration> live_; // by reference
    std::map<std::uint64_t, int> takenByOthers_;
    std::optional<OSStatus> nextFailure_;
    std::uintptr_t nextRef_ = 0x1000;
    int eventsDelivered_ = 0;
    bool inHandler_ = false;
    std::vector<OSStatus> handlerResults_;
    LifetimeToken token_;
};

} // namespace tw::sim
