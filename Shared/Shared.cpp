/*
 * Both queries forward to the settings singleton, which holds the answers.
 */
#include "Shared.h"

#include "Settings.h"

namespace tw::Shared {

bool isAgent() {
    return Settings::shared().isAgent();
}

Store& store() {
    return Settings::shared().store();
}

} // namespace tw::Shared
