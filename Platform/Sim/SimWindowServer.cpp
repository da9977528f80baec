#include "SimWindowServer.h"

namespace tw::sim {

SimWindowServer::SimWindowServer() : info_(PlistValue(PlistArray{})) {}

std::optional<PlistValue> SimWindowServer::copyWindowInfo(bool) const {
    std::lock_guard lock(mutex_);
    // A server that answers nothing, or something that is no list, answers so whatever is in front.
    if (!front_ || !info_ || !info_->asArray())
        return info_;
    PlistArray windows{*front_};
    windows.insert(windows.end(), info_->asArray()->begin(), info_->asArray()->end());
    return PlistValue(std::move(windows));
}

void SimWindowServer::setWindowInfo(std::optional<PlistValue> info) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
}

void SimWindowServer::setFrontWindow(std::optional<PlistDictionary> window) {
    std::lock_guard lock(mutex_);
    front_ = std::move(window);
}

} // namespace tw::sim
