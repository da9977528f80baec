/*
 * Drives the simulated login item's status through register, unregister, approve and disallow,
 * with every status change going through `change`. `change` runs the change hook at once and
 * queues the observer notification on the dispatch queue. A pending `failNext` text pre-empts the
 * next register or unregister call and leaves the status alone. Each register and unregister call
 * is recorded first, so failed calls also appear in `calls()`.
 */
#include "SimLoginItem.h"

#include <utility>

namespace tw::sim {

std::optional<std::string> SimLoginItem::registerItem() {
    calls_.push_back(Call::registerItem);
    // std::exchange clears the pending failure as it reads it, so one failNext affects exactly one
    // call.
    if (auto failure = std::exchange(nextFailure_, std::nullopt))
        return failure;
    switch (status_) {
    case LoginItemStatus::notFound:
        return appNotFound;
    case LoginItemStatus::enabled:
        return std::nullopt;
    case LoginItemStatus::notRegistered:
    case LoginItemStatus::requiresApproval:
        // With approval required, a fresh registration moves to requiresApproval and a repeated
        // one stays there; change does nothing when the status is already that.
        if (approvalRequired_) {
            change(LoginItemStatus::requiresApproval);
            if (approvalReportsError_)
                return notPermitted;
            return std::nullopt;
        }
        change(LoginItemStatus::enabled);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> SimLoginItem::unregisterItem() {
    calls_.push_back(Call::unregisterItem);
    if (auto failure = std::exchange(nextFailure_, std::nullopt))
        return failure;
    switch (status_) {
    case LoginItemStatus::notRegistered:
    case LoginItemStatus::notFound:
        return noSuchItem;
    case LoginItemStatus::enabled:
    case LoginItemStatus::requiresApproval:
        // Unregistering an item that waits for approval also clears it, back to notRegistered.
        change(LoginItemStatus::notRegistered);
        return std::nullopt;
    }
    return std::nullopt;
}

void SimLoginItem::approve() {
    approvalRequired_ = false;
    if (status_ == LoginItemStatus::requiresApproval)
        change(LoginItemStatus::enabled);
}

void SimLoginItem::disallow() {
    approvalRequired_ = true;
    if (status_ == LoginItemStatus::enabled)
        change(LoginItemStatus::requiresApproval);
}

void SimLoginItem::change(LoginItemStatus status) {
    // Setting the same status is silent: neither the hook nor the observers run.
    if (status == status_)
        return;
    status_ = status;
    if (changed_)
        changed_();
    // As the system's own notification, it comes on the main queue after the call that caused it.
    dispatch_.async([this, weak = token_.weak()] {
        if (LifetimeToken::alive(weak))
            observers_.notify(statusChanged);
    });
}

} // namespace tw::sim
