#pragma once

#include "Platform/PlistValue.h"

#include <optional>

namespace tw {

// The window server's list of windows, front to back, in the form it answers: dictionaries with
// "kCGWindowLayer" (integer), "kCGWindowOwnerPID" (integer) and "kCGWindowBounds" (a dictionary of
// numbers "X", "Y", "Width", "Height", top-left origin, y growing downwards). Readers must not trust the
// shape: the answer is whatever the server says.
class WindowServer {
public:
    static constexpr const char* layerKey = "kCGWindowLayer";
    static constexpr const char* ownerPIDKey = "kCGWindowOwnerPID";
    static constexpr const char* boundsKey = "kCGWindowBounds";

    virtual ~WindowServer() = default;
    // The windows on screen (or all of them); none when the server answers nothing.
    virtual std::optional<PlistValue> copyWindowInfo(bool onScreenOnly) const = 0;
};

} // namespace tw
