/*
 * Implements two simulated notification mechanisms that share one token type. The local center
 * delivers each post synchronously to the observers registered under that name. It keeps its
 * observer list in a shared Registry, so a token that outlives the center can tell the registry is
 * gone. The distributed bus keeps one shared State for all endpoints. Each endpoint posts as its
 * own uid and queues delivery on each matching observer's dispatch. Tokens remove their observer
 * when destroyed, and distributed tokens also clear a flag so deliveries already queued are
 * dropped.
 */
#include "SimNotifications.h"

#include <algorithm>

namespace tw::sim {

struct SimLocalNotificationCenter::Registry {
    struct Observer {
        std::uint64_t id;
        std::string name;
        Handler handler;
    };
    std::vector<Observer> observers;
    // Ids start at 1 and only grow, so a removed observer's id is not reused and post can tell it
    // from a newer observer.
    std::uint64_t nextId = 1;
};

namespace {
class LocalToken : public ObserverToken {
public:
    LocalToken(std::weak_ptr<void> registry, std::function<void()> remove)
        : registry_(std::move(registry)), remove_(std::move(remove)) {}
    ~LocalToken() override {
        // The weak pointer expires with the center or bus that owns the shared registry, so a
        // token destroyed later skips remove_, whose raw pointer would no longer be valid.
        if (!registry_.expired())
            remove_();
    }

private:
    std::weak_ptr<void> registry_;
    std::function<void()> remove_;
};
} // namespace

SimLocalNotificationCenter::SimLocalNotificationCenter() : registry_(std::make_shared<Registry>()) {}

void SimLocalNotificationCenter::post(const std::string& name, const std::string& object) {
    posted_.push_back({name, object});
    // Copy first: a handler may add or remove observers.
    auto observers = registry_->observers;
    for (const auto& o : observers) {
        // An observer removed by an earlier handler during this post is skipped; one added during
        // it is not in the copy and does not hear this post.
        bool stillThere = std::any_of(registry_->observers.begin(), registry_->observers.end(),
                                      [&](const auto& x) { return x.id == o.id; });
        if (stillThere && o.name == name)
            o.handler(name, object);
    }
}

ObserverTokenPtr SimLocalNotificationCenter::observe(const std::string& name, Handler handler) {
    auto id = registry_->nextId++;
    registry_->observers.push_back({id, name, std::move(handler)});
    // The remover holds a raw pointer rather than a shared one, so tokens do not keep the registry
    // alive; LocalToken guards the call with the weak pointer.
    Registry* raw = registry_.get();
    return std::make_unique<LocalToken>(std::weak_ptr<void>(registry_), [raw, id] {
        std::erase_if(raw->observers, [id](const auto& o) { return o.id == id; });
    });
}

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
        // Every post is recorded with the sender's uid, whether or not anyone observes it.
        state_->sent.push_back({n, uid_});
        for (const auto& o : state_->observers) {
            if (o.name != n.name || o.uid != uid_)
                continue; // another user's notifications never arrive
            // Copies are captured so the queued delivery stays usable after the observer is erased
            // from the vector.
            auto alive = o.alive;
            auto handler = o.handler;
            o.dispatch->async([alive, handler, n] {
                // The flag turns false once the observer's token is destroyed, even if this
                // delivery was queued before that.
                if (*alive)
                    handler(n);
            });
        }
    }

    ObserverTokenPtr observe(const std::string& name, Handler handler) override {
        auto id = state_->nextId++;
        auto alive = std::make_shared<bool>(true);
        // The observer keeps a pointer to the observing endpoint's dispatch, so deliveries run on
        // the observer's queue, not the poster's.
        state_->observers.push_back({id, name, uid_, &dispatch_, std::move(handler), alive});
        State* raw = state_.get();
        return std::make_unique<LocalToken>(std::weak_ptr<void>(state_), [raw, id, alive] {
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

const std::vector<SimDistributedBus::Sent>& SimDistributedBus::sent() const { return state_->sent; }

void SimDistributedBus::clearSent() { state_->sent.clear(); }

std::unique_ptr<DistributedNotificationCenter> SimDistributedBus::endpoint(Dispatch& dispatch, unsigned uid) {
    // Each endpoint shares the bus State, so all endpoints see one observer list and one sent
    // list.
    return std::make_unique<Endpoint>(state_, dispatch, uid);
}

} // namespace tw::sim
