#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Notifications.h"

#include <optional>
#include <string>

namespace tw {

// The system's login-item service for the main application: the state lives in the system, and the user
// may have to allow the item in System Settings before it runs at login.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    // None on success, else the error's localised description.
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
    // Opens System Settings at its list of login items.
    virtual void openLoginItemsSettings() = 0;
    // Calls `handler` on the main queue some time after the system's record of the item changed (a
    // registration, the user's approval or refusal in System Settings), for as long as the token lives.
    [[nodiscard]] virtual ObserverTokenPtr observeStatusChanges(Work handler) = 0;
};

} // namespace tw
