#include "SimWindowServer.h"

namespace tw::sim {

// Built here rather than inline: GCC's sanitizer build warns of an uninitialised map in the inline form.
SimWindowServer::SimWindowServer() {
    info_.emplace(PlistArray{});
}

std::optional<PlistValue> SimWindowServer::copyWindowInfo(bool) const {
    std::lock_guard lock(mutex_);
    return info_;
}

void SimWindowServer::setWindowInfo(std::optional<PlistValue> info) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
}

} // namespace tw::sim
