/*
 * Simulates the window server's event taps with three things: ports kept in the order their
 * callbacks run, run-loop sources that point back to them weakly, and a log of every delivered
 * event. post chooses at once which taps can see an event. deliver then runs their callbacks later
 * on the main queue, checking again that each tap is still valid and on the run loop. disableTaps
 * turns taps off and may queue a notice along the same path. A LifetimeToken and the cancelling
 * destructor keep queued or timed work from reaching a destroyed object.
 */
#include "SimEventTaps.h"

#include <algorithm>
#include <stdexcept>

namespace tw::sim {

class SimEventTaps::Port : public EventTapPort {
public:
    // Once invalidated, a port ignores enable, so it stays off for good.
    void enable(bool on) override {
        if (valid)
            enabled = on;
    }
    bool isEnabled() const override { return valid && enabled; }
    void invalidate() override {
        valid = false;
        enabled = false;
    }

    EventMask mask = 0;
    EventTapCallback callback = nullptr;
    void* userInfo = nullptr;
    bool valid = true;
    // A new tap starts disabled until it is enabled.
    bool enabled = false;
    // Set and cleared only through the run-loop source; without it a port neither qualifies for
    // new events nor takes queued ones.
    bool onRunLoop = false;
};

class SimEventTaps::Source : public RunLoopSource {
public:
    // Weak, so a source never keeps a tap alive; adding or removing a source whose port is gone
    // does nothing.
    std::weak_ptr<Port> port;
};

SimEventTaps::SimEventTaps(Dispatch& dispatch, const SimAccessibility& accessibility)
    : dispatch_(dispatch), accessibility_(accessibility) {}

SimEventTaps::~SimEventTaps() {
    for (auto& work : scheduled_)
        work->cancel();
}

EventTapPortRef SimEventTaps::tapCreate(EventTapLocation, EventTapPlacement placement, EventTapOptions,
                                        EventMask mask, EventTapCallback callback, void* userInfo) {
    // Yields null with no callback, while failCreation is set, or while the process is not
    // trusted.
    if (!callback || failCreation_ || !accessibility_.trusted())
        return nullptr;
    // Drops ports invalidated since the last pruning before the new one is placed.
    std::erase_if(ports_, [](const auto& p) { return !p->valid; });
    auto port = std::make_shared<Port>();
    port->mask = mask;
    port->callback = callback;
    port->userInfo = userInfo;
    // headInsert puts the new tap first, so its callback runs before older taps' callbacks and can
    // swallow the event from them.
    if (placement == EventTapPlacement::headInsert)
        ports_.insert(ports_.begin(), port);
    else
        ports_.push_back(port);
    ++tapsCreated_;
    return port;
}

RunLoopSourceRef SimEventTaps::createRunLoopSource(const EventTapPortRef& port, int) {
    auto ours = std::dynamic_pointer_cast<Port>(port);
    // A port that is not this class's Port, or one already invalidated, yields no source.
    if (failSourceCreation_ || !ours || !ours->valid)
        return nullptr;
    auto source = std::make_shared<Source>();
    source->port = ours;
    return source;
}

void SimEventTaps::addToMainRunLoop(const RunLoopSourceRef& source) {
    if (auto ours = std::dynamic_pointer_cast<Source>(source))
        if (auto port = ours->port.lock())
            port->onRunLoop = true;
}

void SimEventTaps::removeFromMainRunLoop(const RunLoopSourceRef& source) {
    if (auto ours = std::dynamic_pointer_cast<Source>(source))
        if (auto port = ours->port.lock())
            port->onRunLoop = false;
}

std::optional<SystemDefinedEvent> SimEventTaps::systemDefinedEvent(const Event& event) const {
    auto* ours = dynamic_cast<const SimEvent*>(&event);
    // Only a convertible systemDefined SimEvent converts; a disable notice is non-convertible, so
    // it yields nullopt.
    if (!ours || !ours->convertible || ours->type != eventtype::systemDefined)
        return std::nullopt;
    return SystemDefinedEvent{ours->subtype, ours->data1};
}

std::intptr_t SimEventTaps::mediaKeyData(MediaKey key, bool down, bool repeat) {
    // Example: play (16) down without repeat gives 16 << 16 | 0x0A << 8 | 0 = 0x100A00; the same
    // key up gives 0x100B00.
    return (static_cast<std::intptr_t>(key) << 16) | ((down ? 0x0A : 0x0B) << 8) | (repeat ? 1 : 0);
}

void SimEventTaps::post(EventType type, std::int16_t subtype, std::intptr_t data1, bool convertible) {
    auto event = std::make_shared<SimEvent>();
    event->type = type;
    event->subtype = subtype;
    event->data1 = data1;
    event->convertible = convertible;
    // The taps that see the event are fixed here; a tap enabled or added to the run loop after
    // this call still misses it.
    std::vector<std::weak_ptr<Port>> seers;
    for (const auto& port : ports_)
        if (sees(*port, type))
            seers.push_back(port);
    auto weak = token_.weak();
    // The weak copy of the lifetime token makes the queued block do nothing once this object is
    // gone.
    dispatch_.async([this, weak, event, seers] {
        if (LifetimeToken::alive(weak))
            deliver(event, seers);
    });
}

void SimEventTaps::holdKey(MediaKey key, double seconds, double initialDelay, double interval) {
    keyDown(key);
    auto weak = token_.weak();
    // Example: seconds 0.5, initialDelay 0.4, interval 0.1 gives one repeat at 0.4 and key-up at
    // 0.5; with seconds at or below initialDelay there is no repeat.
    for (double t = initialDelay; t < seconds; t += interval)
        scheduled_.push_back(dispatch_.after(t, [this, weak, key] {
            if (LifetimeToken::alive(weak))
                keyRepeat(key);
        }));
    scheduled_.push_back(dispatch_.after(seconds, [this, weak, key] {
        if (LifetimeToken::alive(weak))
            keyUp(key);
    }));
}

bool SimEventTaps::sees(const Port& port, EventType type) const {
    return port.valid && port.enabled && port.onRunLoop && (port.mask & eventMaskBit(type)) != 0 &&
           accessibility_.trusted();
}

void SimEventTaps::deliver(const std::shared_ptr<SimEvent>& event,
                           const std::vector<std::weak_ptr<Port>>& seers) {
    Delivery record{dispatch_.now(), event->type, event->subtype, event->data1, false, false};
    for (const auto& weakPort : seers) {
        // Enabled is not checked again here, so a tap disabled after the post still gets the
        // queued event.
        auto port = weakPort.lock();
        // Invalidated or taken off the run loop meanwhile: the queued event is never read.
        if (!port || !port->valid || !port->onRunLoop)
            continue;
        record.seenByATap = true;
        // A false or null result swallows the event: later taps never see it, and it is recorded
        // as kept from the system.
        if (!port->callback(nullptr, event->type, event.get(), port->userInfo)) {
            record.swallowed = true;
            break;
        }
    }
    deliveries_.push_back(record);
    // Callbacks may invalidate ports, so pruning waits until all of them have run.
    std::erase_if(ports_, [](const auto& p) { return !p->valid; });
}

void SimEventTaps::disableTaps(EventType why, bool tell) {
    for (const auto& port : ports_) {
        if (!port->valid || !port->enabled)
            continue;
        port->enabled = false;
        if (!tell)
            continue;
        // The notice travels through the port like an event: it reaches the callback only from the run loop.
        auto weak = token_.weak();
        std::weak_ptr<Port> weakPort = port;
        dispatch_.async([this, weak, weakPort, why] {
            if (!LifetimeToken::alive(weak))
                return;
            auto p = weakPort.lock();
            if (!p || !p->valid || !p->onRunLoop)
                return;
            // Counted before the callback runs, and only for notices that reach one.
            ++disabledNotices_;
            SimEvent notice;
            notice.type = why;
            notice.convertible = false;
            p->callback(nullptr, why, &notice, p->userInfo);
        });
    }
}

std::vector<SimEventTaps::Delivery> SimEventTaps::passedToSystem() const {
    std::vector<Delivery> out;
    std::copy_if(deliveries_.begin(), deliveries_.end(), std::back_inserter(out),
                 [](const Delivery& d) { return !d.swallowed; });
    return out;
}

std::vector<SimEventTaps::Delivery> SimEventTaps::swallowed() const {
    std::vector<Delivery> out;
    std::copy_if(deliveries_.begin(), deliveries_.end(), std::back_inserter(out),
                 [](const Delivery& d) { return d.swallowed; });
    return out;
}

int SimEventTaps::liveTaps() const {
    return static_cast<int>(
        std::count_if(ports_.begin(), ports_.end(), [](const auto& p) { return p->valid; }));
}

bool SimEventTaps::tapActive() const {
    // Probes with systemDefined, the type the media-key helpers post.
    return std::any_of(ports_.begin(), ports_.end(),
                       [this](const auto& p) { return sees(*p, eventtype::systemDefined); });
}

} // namespace tw::sim
