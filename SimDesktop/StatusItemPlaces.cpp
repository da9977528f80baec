/*
 * Keeps the menu bar's order as a list of keys, index 0 being the rightmost place. Named keys are
 * read from a JSON array of names at construction and written back whenever a name new to the list
 * is remembered. Unnamed keys get serials counted from 1 and live in memory only, so the file
 * holds names alone. Appending a key puts it leftmost, and rank reports a key that is not in the
 * list as the list's size, left of all.
 */
#include "SimDesktop/StatusItemPlaces.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unistd.h>

namespace tw::sim {

StatusItemPlaces::StatusItemPlaces(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
    load();
}

StatusItemPlaces::Key StatusItemPlaces::addUnnamed() {
    Key key{{}, nextSerial_++};
    order_.push_back(key);
    return key;
}

// Example: with order [a, #1], rename(#1, "b") finds b is new, so b goes in before #1, giving [a,
// b, #1]; then #1 is erased and [a, b] is saved. Had b been known, only #1 would be erased and
// nothing saved.
StatusItemPlaces::Key StatusItemPlaces::rename(const Key& from, const std::string& name) {
    Key named{name, 0};
    if (named == from)
        return named;
    const bool known = std::find(order_.begin(), order_.end(), named) != order_.end();
    auto at = std::find(order_.begin(), order_.end(), from);
    if (!known) {
        // Remembered where the item stands now; the old name keeps its own place.
        order_.insert(at, named);
        // The insert may move the vector's storage, so the old iterator is found again.
        at = std::find(order_.begin(), order_.end(), from);
    }
    if (from.serial && at != order_.end())
        order_.erase(at);
    if (!known)
        save();
    return named;
}

void StatusItemPlaces::forget(const Key& key) {
    if (key.serial)
        std::erase(order_, key);
}

std::size_t StatusItemPlaces::rank(const Key& key) const {
    return static_cast<std::size_t>(std::find(order_.begin(), order_.end(), key) - order_.begin());
}

std::vector<std::string> StatusItemPlaces::names() const {
    std::vector<std::string> names;
    for (const auto& key : order_)
        if (!key.serial)
            names.push_back(key.name);
    return names;
}

void StatusItemPlaces::load() {
    if (!file_)
        return;
    std::error_code error;
    const auto size = std::filesystem::file_size(*file_, error);
    // Missing, unreadable or oversized: start with no remembered places.
    if (error || size > maxFileSize)
        return;
    std::ifstream in(*file_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This parses without exceptions, so bad text yields a non-array and is ignored.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array())
        return;
    for (const auto& name : json)
        if (name.is_string() &&
            std::find(order_.begin(), order_.end(), Key{name.get<std::string>(), 0}) == order_.end())
            order_.push_back({name.get<std::string>(), 0});
}

void StatusItemPlaces::save() const {
    if (!file_)
        return;
    // Places are a convenience: a failed write leaves the old file and is not reported.
    std::error_code error;
    std::filesystem::create_directories(file_->parent_path(), error);
    auto temporary = *file_;
    // The names are written beside the file and then renamed over it, so the file is replaced in
    // one step and never left half written.
    temporary += ".tmp." + std::to_string(::getpid());
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << nlohmann::json(names()).dump();
    out.close();
    if (out)
        std::filesystem::rename(temporary, *file_, error);
    if (!out || error)
        std::filesystem::remove(temporary, error);
}

} // namespace tw::sim
