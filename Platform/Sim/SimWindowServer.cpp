#include "SimWindowServer.h"

namespace tw::sim {

SimWindowServer::SimWindowServer() : info_(PlistValue(PlistArray{})) {}

std::optional<PlistValue> SimWindowServer::copyWindowInfo(bool) const {
    std::lock_guard lock(mutex_);
    return info_;
}

void SimWindowServer::setWindowInfo(std::optional<PlistValue> info) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
}

} // namespace tw::sim
