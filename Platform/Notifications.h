#pragma once

#include "PlistValue.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// Keeps an observer registered for as long as it lives.
class ObserverToken {
public:
    virtual ~ObserverToken() = default;
};
using ObserverTokenPtr = std::unique_ptr<ObserverToken>;

// Observers of named notifications, each kept registered by the token `add` returns. Not thread-safe:
// used on the thread that posts.
template <typename Handler> class ObserverList {
public:
    ObserverList() : state_(std::make_shared<State>()) {}

    [[nodiscard]] ObserverTokenPtr add(const std::string& name, Handler handler) {
        auto id = state_->nextId++;
        state_->observers.push_back({id, name, std::move(handler)});
        return std::make_unique<Token>(state_, id);
    }

    // Calls every observer of `name` with `args`. A handler may add or remove observers: one removed
    // meanwhile is skipped, one added meanwhile waits for the next notification.
    std::size_t size() const { return state_->observers.size(); }

    template <typename... Args> void notify(const std::string& name, const Args&... args) const {
        auto observers = state_->observers;
        for (const auto& o : observers) {
            if (o.name != name)
                continue;
            bool stillThere = std::any_of(state_->observers.begin(), state_->observers.end(),
                                          [&](const auto& x) { return x.id == o.id; });
            if (stillThere)
                o.handler(args...);
        }
    }

private:
    struct Observer {
        std::uint64_t id;
        std::string name;
        Handler handler;
    };
    struct State {
        std::vector<Observer> observers;
        std::uint64_t nextId = 1;
    };
    class Token : public ObserverToken {
    public:
        Token(const std::shared_ptr<State>& state, std::uint64_t id) : state_(state), id_(id) {}
        ~Token() override {
            if (auto state = state_.lock())
                std::erase_if(state->observers, [this](const auto& o) { return o.id == id_; });
        }

    private:
        std::weak_ptr<State> state_;
        std::uint64_t id_;
    };
    std::shared_ptr<State> state_;
};

// In-process notifications, delivered synchronously on the posting thread.
class LocalNotificationCenter {
public:
    using Handler = std::function<void(const std::string& name, const std::string& object)>;
    virtual ~LocalNotificationCenter() = default;
    virtual void post(const std::string& name, const std::string& object) = 0;
    [[nodiscard]] virtual ObserverTokenPtr observe(const std::string& name, Handler handler) = 0;
};

// A notification between programs of the same user.
struct DistributedNotification {
    std::string name;
    std::optional<std::string> object;
    PlistDictionary userInfo;
};

// Notifications between processes. Delivered on the main queue of the receiving process; a notification
// sent by another Unix user never arrives.
class DistributedNotificationCenter {
public:
    using Handler = std::function<void(const DistributedNotification&)>;
    virtual ~DistributedNotificationCenter() = default;
    virtual void post(const DistributedNotification& notification) = 0;
    [[nodiscard]] virtual ObserverTokenPtr observe(const std::string& name, Handler handler) = 0;
};

} // namespace tw
