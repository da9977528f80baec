#pragma once

#include "Platform/WindowServer.h"

#include <mutex>

namespace tw::sim {

// The simulated window server: answers with the list the World last set, as it stands when asked, with
// the front window (System Settings' while on screen) listed first.
class SimWindowServer : public WindowServer {
public:
    // Answers an empty list until told otherwise. Made out of line: GCC's inlining into the World's
    // constructor misreads the list's initialisation under the sanitizers.
    SimWindowServer();

    std::optional<PlistValue> copyWindowInfo(bool onScreenOnly) const override;

    // Replaces the whole answer (front to back); none makes the server answer nothing.
    void setWindowInfo(std::optional<PlistValue> info);
    // The window in front of all others, or none; kept apart from the list above.
    void setFrontWindow(std::optional<PlistDictionary> window);

private:
    mutable std::mutex mutex_;
    std::optional<PlistValue> info_;
    std::optional<PlistDictionary> front_;
};

} // namespace tw::sim
