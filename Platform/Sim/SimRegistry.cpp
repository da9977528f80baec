/*
 * Answers a class-name lookup from two sources: services a test added, then services the publisher
 * builds from the World at read time. The stored list and publisher are copied under the mutex,
 * and the publisher is called after the lock is released. The combined list is then filtered by
 * class name, keeping an absent property dictionary as an unreadable entry.
 */
#include "SimRegistry.h"

namespace tw::sim {

std::optional<std::vector<std::optional<PlistDictionary>>>
SimRegistry::matchingServices(const std::string& className) {
    std::vector<Service> services;
    Publisher publisher;
    {
        std::lock_guard lock(mutex_);
        // Counted before the failure check, so failed matchings count as reads too.
        ++reads_;
        if (failMatching_)
            return std::nullopt;
        services = services_;
        publisher = publisher_;
    }
    // The World's state is read outside our lock: it takes locks of its own.
    if (publisher)
        for (auto& service : publisher())
            services.push_back(std::move(service));
    std::vector<std::optional<PlistDictionary>> result;
    // Added services come before published ones, each in its own order; nullopt properties are
    // kept so callers see an unreadable service rather than none.
    for (auto& service : services)
        if (service.className == className)
            result.push_back(std::move(service.properties));
    return result;
}

void SimRegistry::add(Service service) {
    std::lock_guard lock(mutex_);
    services_.push_back(std::move(service));
}

void SimRegistry::clear() {
    std::lock_guard lock(mutex_);
    services_.clear();
}

void SimRegistry::failMatching(bool fail) {
    std::lock_guard lock(mutex_);
    failMatching_ = fail;
}

void SimRegistry::setPublisher(Publisher publisher) {
    std::lock_guard lock(mutex_);
    publisher_ = std::move(publisher);
}

int SimRegistry::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

} // namespace tw::sim
