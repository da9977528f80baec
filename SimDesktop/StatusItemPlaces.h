#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw::sim {

// The order of the menu bar's items, right to left. Named items keep their place across launches in a
// small file; an unnamed item has a place for its life only. A new item goes left of all others unless its
// name already has a place.
class StatusItemPlaces {
public:
    // An item's place holder: its autosave name, or for an unnamed item a serial number of its own.
    struct Key {
        std::string name;
        std::uint64_t serial = 0; // nonzero: unnamed
        bool operator==(const Key&) const = default;
    };

    // `file` none keeps the order in memory only.
    explicit StatusItemPlaces(std::optional<std::filesystem::path> file = std::nullopt);

    // A place for a new, unnamed item, left of all others.
    Key addUnnamed();
    // The item held at `from` is named `name`: it takes the name's remembered place, or a name new to the
    // bar is remembered at the item's present place. Returns the item's new key.
    Key rename(const Key& from, const std::string& name);
    // An unnamed item is gone; a named one keeps its place.
    void forget(const Key& key);
    // The place, 0 being the rightmost; a key never placed sorts leftmost.
    std::size_t rank(const Key& key) const;
    // The remembered names, right to left.
    std::vector<std::string> names() const;

    // Files larger than this are not read.
    static constexpr std::uintmax_t maxFileSize = 64 * 1024;

private:
    void load();
    void save() const;

    std::optional<std::filesystem::path> file_;
    std::vector<Key> order_;
    std::uint64_t nextSerial_ = 1;
};

} // namespace tw::sim
