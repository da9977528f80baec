#pragma once

#include "Platform/Registry.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tw::sim {

// The simulated Mac's I/O Registry: services a test adds, plus those the World publishes from its state at
// the moment of each read (a connected headphone's battery values). Matching can be made to fail, and a
// service's properties can be unreadable. Safe to read from any thread.
class SimRegistry : public Registry {
public:
    struct Service {
        std::string className;
        std::optional<PlistDictionary> properties; // none: reading them fails
    };
    using Publisher = std::function<std::vector<Service>()>;

    // Registry
    std::optional<std::vector<std::optional<PlistDictionary>>>
    matchingServices(const std::string& className) override;

    // Steering face.
    void add(Service service);
    void clear();
    void failMatching(bool fail = true);
    void setPublisher(Publisher publisher);

    // Record face.
    int reads() const;

private:
    mutable std::mutex mutex_;
    std::vector<Service> services_;
    Publisher publisher_;
    bool failMatching_ = false;
    int reads_ = 0;
};

} // namespace tw::sim
