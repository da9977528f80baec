/*
 * Keeps every handler in one observer list keyed by name; a post passes the name again as the
 * handler's first argument.
 */
#include "InProcessNotificationCenter.h"

namespace tw {

void InProcessNotificationCenter::post(const std::string& name, const std::string& object) {
    observers_.notify(name, name, object);
}

ObserverTokenPtr InProcessNotificationCenter::observe(const std::string& name, Handler handler) {
    return observers_.add(name, std::move(handler));
}

} // namespace tw
