#include "SimDistributedBus.h"

#include "Platform/InProcessNotificationCenter.h"

#include <algorithm>

namespace tw::sim {

using detail::RegistryToken;

struct SimDistributedBus::State {
    struct Observer {
        std::uint64_t id;
        std::string name;
        unsigned uid;
        Dispatch* dispatch;
        DistributedNotificationCenter::Handler handler;
        std::shared_ptr<bool> alive;
    };
    std::vector<Observer> observers;
    std::vector<Sent> sent;
    std::uint64_t nextId = 1;
};

class SimDistributedBus::Endpoint : public DistributedNotificationCenter {
public:
    Endpoint(std::shared_ptr<State> state, Dispatch& dispatch, unsigned uid)
        : state_(std::move(state)), dispatch_(dispatch), uid_(uid) {}

    void post(const DistributedNotification& n) override {
        state_->sent.push_back({n, uid_});
        for (const auto& o : state_->observers) {
            if (o.name != n.name || o.uid != uid_)
                continue; // another user's notifications never arrive
            auto alive = o.alive;
            auto handler = o.handler;
            o.dispatch->async([alive, handler, n] {
                if (*alive)
                    handler(n);
            });
        }
    }

    ObserverTokenPtr observe(const std::string& name, Handler handler) override {
        auto id = state_->nextId++;
        auto alive = std::make_shared<bool>(true);
        state_->observers.push_back({id, name, uid_, &dispatch_, std::move(handler), alive});
        State* raw = state_.get();
        return std::make_unique<RegistryToken>(std::weak_ptr<void>(state_), [raw, id, alive] {
            *alive = false;
            std::erase_if(raw->observers, [id](const auto& o) { return o.id == id; });
        });
    }

private:
    std::shared_ptr<State> state_;
    Dispatch& dispatch_;
    unsigned uid_;
};

SimDistributedBus::SimDistributedBus() : state_(std::make_shared<State>()) {}

const std::vector<SimDistributedBus::Sent>& SimDistributedBus::sent() const {
    return state_->sent;
}

void SimDistributedBus::clearSent() {
    state_->sent.clear();
}

std::unique_ptr<DistributedNotificationCenter> SimDistributedBus::endpoint(Dispatch& dispatch, unsigned uid) {
    return std::make_unique<Endpoint>(state_, dispatch, uid);
}

} // namespace tw::sim
