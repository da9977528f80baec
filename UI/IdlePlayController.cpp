/*
 * Keeps a reference to the machine; calling handle() does no work.
 */
#include "UI/IdlePlayController.h"

#include "App/Machine.h"

namespace tw {

IdlePlayController::IdlePlayController(const Machine& machine) : machine_(machine) {}

void IdlePlayController::handle() {}

} // namespace tw
