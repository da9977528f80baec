#pragma once

#include "Platform/InProcessNotificationCenter.h"

#include <vector>

namespace tw::sim {

// In-process notifications that also keep every notification posted, for tests to read.
class RecordingNotificationCenter : public InProcessNotificationCenter {
public:
    struct Posted {
        std::string name;
        std::string object;
    };

    void post(const std::string& name, const std::string& object) override {
        posted_.push_back({name, object});
        InProcessNotificationCenter::post(name, object);
    }
    const std::vector<Posted>& posted() const { return posted_; }
    void clearPosted() { posted_.clear(); }

private:
    std::vector<Posted> posted_;
};

} // namespace tw::sim
