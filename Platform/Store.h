#pragma once

#include "PlistValue.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// A defaults domain: keys holding property-list values. Safe to use from any thread.
class Store {
public:
    virtual ~Store() = default;

    virtual std::optional<PlistValue> object(const std::string& key) const = 0;
    virtual void set(const std::string& key, PlistValue value) = 0;
    virtual void remove(const std::string& key) = 0;
    // Writes pending changes and picks up changes made by other processes. False on failure.
    virtual bool synchronize() = 0;

    // Several changes at once: a value per key to set, none for a key to remove. A store that writes a
    // file writes it once for all of them; this form sets and removes them one by one.
    using Changes = std::map<std::string, std::optional<PlistValue>>;
    virtual void apply(Changes changes);

    // Typed reads with the coercions of the platform's defaults API.
    // Boolean: a Boolean as is, a number is true when non-zero, a string "YES"/"true"/non-zero number is
    // true; absent or anything else reads false.
    bool boolean(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    double real(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<PlistData> data(const std::string& key) const;
    // Only when an array whose every element is a string is stored.
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
};

} // namespace tw
