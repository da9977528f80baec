#pragma once

#include "Platform/Dispatch.h"
#include "Platform/EventTap.h"
#include "Platform/Sim/SimAccessibility.h"

#include <memory>
#include <string>
#include <vector>

namespace tw::sim {

// The simulated window server's event stream with its taps. Which taps see an event is decided when it is
// posted: a tap that is valid, enabled, whose source is on the main run loop and whose mask holds the type,
// while the process is trusted. Their callbacks run later, on the main queue, as the run loop services
// the port. What no tap swallowed reaches the system; both outcomes are recorded.
class SimEventTaps : public EventTaps {
public:
    // One posted event.
    class SimEvent : public Event {
    public:
        EventType type = eventtype::systemDefined;
        std::int16_t subtype = 0;
        std::intptr_t data1 = 0;
        bool convertible = true; // the application kit can make an event of it
    };

    // The media keys' codes, as the keyboard sends them.
    enum class MediaKey { play = 16, next = 17, previous = 18, fast = 19, rewind = 20 };

    SimEventTaps(Dispatch& dispatch, const SimAccessibility& accessibility);
    ~SimEventTaps() override;

    // EventTaps
    EventTapPortRef tapCreate(EventTapLocation location, EventTapPlacement placement, EventTapOptions options,
                              EventMask mask, EventTapCallback callback, void* userInfo) override;
    RunLoopSourceRef createRunLoopSource(const EventTapPortRef& port, int order) override;
    void addToMainRunLoop(const RunLoopSourceRef& source) override;
    void removeFromMainRunLoop(const RunLoopSourceRef& source) override;
    std::optional<SystemDefinedEvent> systemDefinedEvent(const Event& event) const override;

    // --- Steering face ---
    // Tap creation fails even while the process is trusted (it always fails while it is not).
    void failCreation(bool fail = true) { failCreation_ = fail; }
    void failSourceCreation(bool fail = true) { failSourceCreation_ = fail; }
    // An event enters the stream now; the taps see it on the main queue.
    void post(EventType type, std::int16_t subtype, std::intptr_t data1, bool convertible = true);
    // A media key's system-defined event: subtype 8, data1 = code << 16 | state << 8 | repeat.
    static std::intptr_t mediaKeyData(MediaKey key, bool down, bool repeat);
    void keyDown(MediaKey key) { post(eventtype::systemDefined, 8, mediaKeyData(key, true, false)); }
    void keyRepeat(MediaKey key) { post(eventtype::systemDefined, 8, mediaKeyData(key, true, true)); }
    void keyUp(MediaKey key) { post(eventtype::systemDefined, 8, mediaKeyData(key, false, false)); }
    // A press now held for `seconds`: repeats after `initialDelay`, then every `interval`, key-up at the
    // end. Returns at once; the events follow in virtual time.
    void holdKey(MediaKey key, double seconds, double initialDelay = 0.4, double interval = 0.1);
    // The system disables every enabled tap (a callback too slow, or secure input) and tells its callback,
    // unless `tell` is false (the notice got lost).
    void disableByTimeout(bool tell = true) { disableTaps(eventtype::tapDisabledByTimeout, tell); }
    void disableByUserInput(bool tell = true) { disableTaps(eventtype::tapDisabledByUserInput, tell); }

    // --- Record face ---
    struct Delivery {
        double time;
        EventType type;
        std::int16_t subtype;
        std::intptr_t data1;
        bool swallowed;  // a tap dropped it; the system never saw it
        bool seenByATap; // at least one tap's callback ran for it
    };
    // Every posted event, in order, once it went through the taps.
    const std::vector<Delivery>& deliveries() const { return deliveries_; }
    std::vector<Delivery> passedToSystem() const;
    std::vector<Delivery> swallowed() const;
    void clearDeliveries() { deliveries_.clear(); }
    // Taps made and not invalidated.
    int liveTaps() const;
    int tapsCreated() const { return tapsCreated_; }
    // A tap that would see an event now.
    bool tapActive() const;
    // The callback calls that announced a disabled tap.
    int disabledNotices() const { return disabledNotices_; }

private:
    class Port;
    class Source;
    bool sees(const Port& port, EventType type) const;
    void deliver(const std::shared_ptr<SimEvent>& event, const std::vector<std::weak_ptr<Port>>& seers);
    void disableTaps(EventType why, bool tell);

    Dispatch& dispatch_;
    const SimAccessibility& accessibility_;
    std::vector<std::shared_ptr<Port>> ports_; // the most recently inserted at the head first
    bool failCreation_ = false;
    bool failSourceCreation_ = false;
    int tapsCreated_ = 0;
    int disabledNotices_ = 0;
    std::vector<Delivery> deliveries_;
    std::vector<CancellableRef> scheduled_;
    LifetimeToken token_;
};

} // namespace tw::sim
