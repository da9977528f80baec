#include "SimPower.h"

#include <algorithm>

namespace tw::sim {

SimPower::SimPower(Dispatch& dispatch) : dispatch_(dispatch) {}

ObserverTokenPtr SimPower::observeWillSleep(Work handler) {
    return add(false, std::move(handler));
}

ObserverTokenPtr SimPower::observeDidWake(Work handler) {
    return add(true, std::move(handler));
}

ObserverTokenPtr SimPower::add(bool wake, Work handler) {
    auto id = registry_->nextId++;
    registry_->observers.push_back({id, wake, std::move(handler)});
    Registry* raw = registry_.get();
    return std::make_unique<detail::RegistryToken>(std::weak_ptr<void>(registry_), [raw, id] {
        std::erase_if(raw->observers, [id](const auto& o) { return o.id == id; });
    });
}

void SimPower::run(bool wake) {
    // Copy first: a handler may remove observers.
    auto observers = registry_->observers;
    for (const auto& o : observers) {
        bool stillThere = std::any_of(registry_->observers.begin(), registry_->observers.end(),
                                      [&](const auto& x) { return x.id == o.id; });
        if (stillThere && o.wake == wake)
            o.handler();
    }
}

void SimPower::sleep() {
    run(false);
    asleep_ = true;
}

// The system may report wake more than once (a dark wake, then the full one).
void SimPower::wake() {
    asleep_ = false;
    std::weak_ptr<Registry> registry = registry_;
    dispatch_.async([this, registry] {
        if (!registry.expired())
            run(true);
    });
}

} // namespace tw::sim
