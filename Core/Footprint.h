#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace tw {

// The sizes of what a service keeps (maps, lists, registrations) by name, so that a test can run the agent
// for a long time and check that nothing grows without bound.
using Footprint = std::map<std::string, std::size_t>;

} // namespace tw
