/*
 * Simulates a hot-key service with three pieces of state: live registrations keyed by an
 * ever-increasing reference, counts of combinations held by other applications, and the installed
 * handlers. registerHotKey checks, in this order, an armed failure, the key-code range, other
 * applications' holds and the process's own registrations. A press of a live combination queues
 * its ID on the main queue. There, handlers run newest first until one answers something other
 * than eventNotHandled.
 */
#include "SimHotKeys.h"

#include "Platform/Sim/RecentRecords.h"

namespace tw::sim {

namespace {
class SimHotKeyEvent : public HotKeyEvent {
public:
    explicit SimHotKeyEvent(std::optional<HotKeyID> id) : id_(id) {}
    OSStatus hotKeyID(HotKeyID& out) const override {
        // With no ID, as pressUnreadable sends, the handler gets eventParameterNotFound and out is
        // left untouched.
        if (!id_)
            return hotkeystatus::eventParameterNotFound;
        out = *id_;
        return hotkeystatus::noErr;
    }

private:
    std::optional<HotKeyID> id_;
};
} // namespace

SimHotKeys::SimHotKeys(Dispatch& dispatch) : dispatch_(dispatch) {}

SimHotKeys::~SimHotKeys() = default;

OSStatus SimHotKeys::installHotKeyPressedHandler(HotKeyPressedHandler handler) {
    if (!handler)
        return hotkeystatus::paramErr;
    handlers_.push_back(std::move(handler));
    return hotkeystatus::noErr;
}

OSStatus SimHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                    HotKeyRef& ref) {
    // An armed failure is used once and wins over every other check, even for an out-of-range key
    // code.
    if (nextFailure_) {
        OSStatus status = *nextFailure_;
        nextFailure_.reset();
        return status;
    }
    if (keyCode > 0xFFFF)
        return hotkeystatus::paramErr;
    if (takenByOthers_.count(key(keyCode, modifiers)))
        return hotkeystatus::eventHotKeyExists;
    for (const auto& [r, reg] : live_)
        if (reg.keyCode == keyCode && reg.modifiers == modifiers)
            return hotkeystatus::eventHotKeyExists;
    // References start at 0x1000 and are never reused, so live_, ordered by reference, lists
    // registrations in the order they were made.
    auto r = nextRef_++;
    ref = HotKeyRef(r);
    live_[r] = {keyCode, modifiers, id, ref};
    return hotkeystatus::noErr;
}

OSStatus SimHotKeys::unregisterHotKey(HotKeyRef ref) {
    if (live_.erase(std::uintptr_t(ref)) == 0)
        return hotkeystatus::eventHotKeyInvalid;
    return hotkeystatus::noErr;
}

void SimHotKeys::takeByOtherApp(std::uint32_t keyCode, std::uint32_t modifiers) {
    ++takenByOthers_[key(keyCode, modifiers)];
}

void SimHotKeys::releaseByOtherApp(std::uint32_t keyCode, std::uint32_t modifiers) {
    // Holds are counted, but one release drops the combination whatever the count.
    takenByOthers_.erase(key(keyCode, modifiers));
}

bool SimHotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    for (const auto& [r, reg] : live_) {
        // Duplicates are refused at registration, so at most one registration matches.
        if (reg.keyCode == keyCode && reg.modifiers == modifiers) {
            deliver(reg.id);
            return true;
        }
    }
    return false;
}

void SimHotKeys::pressUnreadable() {
    deliver(std::nullopt);
}

void SimHotKeys::deliver(std::optional<HotKeyID> id) {
    auto alive = token_.weak();
    dispatch_.async([this, alive, id] {
        if (!LifetimeToken::alive(alive))
            return;
        ++eventsDelivered_;
        SimHotKeyEvent event(id);
        // Newest handler first; copies, since a handler may install another.
        auto handlers = handlers_;
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
            inHandler_ = true;
            OSStatus status = (*it)(event);
            inHandler_ = false;
            recordRecent(handlerResults_, status);
            // Any status other than eventNotHandled, errors included, ends the search.
            if (status != hotkeystatus::eventNotHandled)
                break;
        }
    });
}

std::vector<SimHotKeys::Registration> SimHotKeys::registered() const {
    std::vector<Registration> out;
    for (const auto& [r, reg] : live_)
        out.push_back(reg);
    return out;
}

} // namespace tw::sim
