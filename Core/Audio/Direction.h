#pragma once

namespace tw {

// The two default-device roles.
enum class Direction { input, output };

} // namespace tw
