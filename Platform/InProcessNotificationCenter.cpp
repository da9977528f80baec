#include "InProcessNotificationCenter.h"

#include <algorithm>
#include <functional>

namespace tw {

struct InProcessNotificationCenter::Registry {
    struct Observer {
        std::uint64_t id;
        std::string name;
        Handler handler;
    };
    std::vector<Observer> observers;
    std::uint64_t nextId = 1;
};

InProcessNotificationCenter::InProcessNotificationCenter() : registry_(std::make_shared<Registry>()) {}

void InProcessNotificationCenter::post(const std::string& name, const std::string& object) {
    posted_.push_back({name, object});
    // Copy first: a handler may add or remove observers.
    auto observers = registry_->observers;
    for (const auto& o : observers) {
        bool stillThere = std::any_of(registry_->observers.begin(), registry_->observers.end(),
                                      [&](const auto& x) { return x.id == o.id; });
        if (stillThere && o.name == name)
            o.handler(name, object);
    }
}

ObserverTokenPtr InProcessNotificationCenter::observe(const std::string& name, Handler handler) {
    auto id = registry_->nextId++;
    registry_->observers.push_back({id, name, std::move(handler)});
    Registry* raw = registry_.get();
    return std::make_unique<detail::RegistryToken>(std::weak_ptr<void>(registry_), [raw, id] {
        std::erase_if(raw->observers, [id](const auto& o) { return o.id == id; });
    });
}

} // namespace tw
