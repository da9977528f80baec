#pragma once

namespace tw {

class LoginItemService;

// Starting the agent at login. The state lives in the system's login-item service; every answer is read
// afresh.
namespace LoginItem {

bool isEnabled(const LoginItemService& service);
// The item waits for the user to allow it in System Settings.
bool needsApproval(const LoginItemService& service);
// Registers (true) or unregisters (false) the main application. A failure is logged, not returned: the
// caller learns the outcome from the next status read. A registration left waiting for approval opens
// System Settings at the login items.
void set(LoginItemService& service, bool enabled);

} // namespace LoginItem

} // namespace tw
