#pragma once

#include "Platform/WindowServer.h"

#include <mutex>

namespace tw::sim {

// The simulated window server: answers with the list the World last set, as it stands when asked.
class SimWindowServer : public WindowServer {
public:
    SimWindowServer();
    std::optional<PlistValue> copyWindowInfo(bool onScreenOnly) const override;

    // Replaces the whole answer (front to back); none makes the server answer nothing.
    void setWindowInfo(std::optional<PlistValue> info);

private:
    mutable std::mutex mutex_;
    std::optional<PlistValue> info_;
};

} // namespace tw::sim
