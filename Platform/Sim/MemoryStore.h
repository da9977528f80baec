#pragma once

#include "Platform/Store.h"

#include <map>
#include <mutex>

namespace tw::sim {

// A defaults domain in memory. Two programs of one test share a domain by sharing one MemoryStore.
class MemoryStore : public Store {
public:
    std::optional<PlistValue> object(const std::string& key) const override;
    void set(const std::string& key, PlistValue value) override;
    void remove(const std::string& key) override;
    bool synchronize() override;

    // Steering face.
    std::map<std::string, PlistValue> snapshot() const;
    int synchronizeCount() const;
    int writeCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PlistValue> values_;
    int synchronizes_ = 0;
    int writes_ = 0;
};

} // namespace tw::sim
