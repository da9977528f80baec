#include "LoginItem.h"

#include "Core/Log.h"
#include "Platform/LoginItemService.h"

namespace tw::LoginItem {

bool isEnabled(const LoginItemService& service) {
    return service.status() == LoginItemStatus::enabled;
}

bool needsApproval(const LoginItemService& service) {
    return service.status() == LoginItemStatus::requiresApproval;
}

void set(LoginItemService& service, bool enabled) {
    auto failure = enabled ? service.registerItem() : service.unregisterItem();
    if (failure)
        Log::info("launch at login change failed: " + *failure);
    // The system may report an error and still leave the item waiting for approval: look either way.
    if (enabled && service.status() == LoginItemStatus::requiresApproval)
        service.openLoginItemsSettings();
}

} // namespace tw::LoginItem
