#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace tw {

// A window-server event as a tap callback sees it. Opaque: its fields are read through `EventTaps`.
class Event {
public:
    virtual ~Event() = default;
};

using EventType = std::uint32_t;
namespace eventtype {
inline constexpr EventType systemDefined = 14;
// Passed to the callback, in place of an event type, after the system disabled the tap.
inline constexpr EventType tapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr EventType tapDisabledByUserInput = 0xFFFFFFFF;
} // namespace eventtype

using EventMask = std::uint64_t;
constexpr EventMask eventMaskBit(EventType type) {
    return EventMask{1} << type;
}

enum class EventTapLocation { hid, session, annotatedSession };
enum class EventTapPlacement { headInsert, tailAppend };
// `defaultTap` is an active filter that may drop or change events; `listenOnly` only watches.
enum class EventTapOptions { defaultTap, listenOnly };

struct EventTapProxy;
// Returns the event to pass it on, or null to swallow it. Runs on the run loop the tap's source is on.
using EventTapCallback = Event* (*)(EventTapProxy* proxy, EventType type, Event* event, void* userInfo);

// The tap's port. The system may disable it on its own (a slow callback, secure input), and says so
// through the callback.
class EventTapPort {
public:
    virtual ~EventTapPort() = default;
    virtual void enable(bool on) = 0;
    virtual bool isEnabled() const = 0;
    // The tap receives nothing more, for good.
    virtual void invalidate() = 0;
};
using EventTapPortRef = std::shared_ptr<EventTapPort>;

// Feeds a tap's events into a run loop.
class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;
};
using RunLoopSourceRef = std::shared_ptr<RunLoopSource>;

// The fields of a system-defined event as the application kit reads them.
struct SystemDefinedEvent {
    std::int16_t subtype = 0;
    std::intptr_t data1 = 0;
};

// Event taps on the window server's event stream. Main thread only.
class EventTaps {
public:
    virtual ~EventTaps() = default;

    // Null when the tap cannot be made (for instance while the process is not trusted for
    // Accessibility). `userInfo` is passed to the callback unretained.
    virtual EventTapPortRef tapCreate(EventTapLocation location, EventTapPlacement placement,
                                      EventTapOptions options, EventMask mask, EventTapCallback callback,
                                      void* userInfo) = 0;
    // Null when no source can be made.
    virtual RunLoopSourceRef createRunLoopSource(const EventTapPortRef& port, int order) = 0;
    // In the common modes of the main run loop.
    virtual void addToMainRunLoop(const RunLoopSourceRef& source) = 0;
    virtual void removeFromMainRunLoop(const RunLoopSourceRef& source) = 0;
    // The application kit's reading of a system-defined event; none when it cannot make one.
    virtual std::optional<SystemDefinedEvent> systemDefinedEvent(const Event& event) const = 0;
};

} // namespace tw
