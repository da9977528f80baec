/*
 * Carries distributed notifications between simulated programs through one State shared by the bus
 * and every endpoint it hands out. An endpoint's post records the notification with its sender's
 * uid and notifies that name's observers at once. Each observer keeps only notifications from its
 * own uid and queues the handler on its own dispatch. Destroying an observer's token clears a
 * shared flag, which stops deliveries already queued.
 */
#include "SimDistributedBus.h"

#include <functional>

namespace tw::sim {

struct SimDistributedBus::State {
    // Each observer gets the sender's Unix user with the notification.
    ObserverList<std::function<void(const DistributedNotification&, unsigned senderUid)>> observers;
    // Grows with each post from any endpoint, even one that reaches no observer, until clearSent
    // empties it.
    std::vector<Sent> sent;
};

namespace {
// Unregisters, and stops deliveries already queued on the observer's main queue.
class EndpointToken : public ObserverToken {
public:
    EndpointToken(ObserverTokenPtr inner, std::shared_ptr<bool> alive)
        : inner_(std::move(inner)), alive_(std::move(alive)) {}
    ~EndpointToken() override { *alive_ = false; }

private:
    ObserverTokenPtr inner_;
    std::shared_ptr<bool> alive_;
};
} // namespace

class SimDistributedBus::Endpoint : public DistributedNotificationCenter {
public:
    Endpoint(std::shared_ptr<State> state, Dispatch& dispatch, unsigned uid)
        : state_(std::move(state)), dispatch_(dispatch), uid_(uid) {}

    void post(const DistributedNotification& n) override {
        state_->sent.push_back({n, uid_});
        state_->observers.notify(n.name, n, uid_);
    }

    ObserverTokenPtr observe(const std::string& name, Handler handler) override {
        auto alive = std::make_shared<bool>(true);
        auto inner =
            state_->observers.add(name, [alive, handler = std::move(handler), &dispatch = dispatch_,
                                         uid = uid_](const DistributedNotification& n, unsigned senderUid) {
                // Example: an observer on an endpoint for uid 501 drops a post from a uid 1000
                // endpoint, though the bus still records that post in sent.
                if (senderUid != uid)
                    return; // another user's notifications never arrive
                dispatch.async([alive, handler, n] {
                    // Checked when the queued block runs rather than when it was queued, so a
                    // token destroyed in between suppresses the call.
                    if (*alive)
                        handler(n);
                });
            });
        return std::make_unique<EndpointToken>(std::move(inner), alive);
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
