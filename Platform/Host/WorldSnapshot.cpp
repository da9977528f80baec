/*
 * Converts a WorldSnapshot to and from JSON text with nlohmann::json. toJson writes every member,
 * with null for an absent optional, each key as a [code, status, UTF-16 units] triple and bounds
 * as four numbers. fromJson accepts only text within maxBytes and maxDepth that parses to an
 * object holding all those members. Any missing member, wrong type, out-of-range number or
 * malformed entry gives none, never a partial snapshot.
 */
#include "WorldSnapshot.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace tw::host {

namespace {

using nlohmann::json;

// Nesting outside strings stays within `maxDepth`: checked before the parser sees the text.
bool shallow(std::string_view text, int maxDepth) {
    // String state is tracked so that brackets inside strings do not count; a backslash escapes
    // just the next character, so an escaped quote keeps the scan inside the string.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // For {"a":[[1]]} the depth reaches 3, so with maxDepth 2 this returns false at the
            // third opener, before the rest is scanned.
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

template <typename T> json optionalValue(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// The member's value when it is present and of type T; none when it is null; throws on any other type.
template <typename T> std::optional<T> optionalMember(const json& object, const char* key) {
    // at throws for a missing member, and fromJson's catch turns that into none.
    const auto& value = object.at(key);
    if (value.is_null())
        return std::nullopt;
    return value.get<T>();
}

// A whole number only: the parser would otherwise cut a fraction off.
std::optional<std::int64_t> optionalInteger(const json& object, const char* key) {
    const auto& value = object.at(key);
    if (value.is_null())
        return std::nullopt;
    // 3.5 would otherwise read as 3; 3.0 is refused too, because the parser stores it as a
    // floating value.
    if (!value.is_number_integer())
        throw std::runtime_error("not a whole number");
    return value.get<std::int64_t>();
}

std::vector<AudioObjectID> ids(const json& array) {
    std::vector<AudioObjectID> out;
    // An element that is not a number makes get throw, which rejects the whole snapshot.
    for (const auto& id : array)
        out.push_back(id.get<AudioObjectID>());
    return out;
}

std::optional<std::vector<AudioObjectID>> optionalIDs(const json& object, const char* key) {
    const auto& value = object.at(key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_array())
        throw std::runtime_error("not a list");
    return ids(value);
}

} // namespace

std::string WorldSnapshot::toJson() const {
    json j;
    if (devices) {
        j["devices"] = json::array();
        for (const auto& d : *devices)
            j["devices"].push_back({{"id", d.id},
                                    {"uid", optionalValue(d.uid)},
                                    {"name", optionalValue(d.name)},
                                    {"transport", optionalValue(d.transport)},
                                    {"inputStreams", optionalValue(d.inputStreams)},
                                    {"outputStreams", optionalValue(d.outputStreams)},
                                    {"nominalSampleRate", optionalValue(d.nominalSampleRate)}});
    } else {
        // Null means the device list could not be read, while an empty array means there are no
        // devices; fromJson keeps the two apart the same way.
        j["devices"] = nullptr;
    }
    j["defaultInput"] = optionalValue(defaultInput);
    j["defaultOutput"] = optionalValue(defaultOutput);
    j["defaultSystemOutput"] = optionalValue(defaultSystemOutput);
    j["apps"] = json::array();
    for (const auto& a : apps)
        j["apps"].push_back({{"bundleIdentifier", a.bundleIdentifier},
                             {"path", a.path},
                             {"iconPath", optionalValue(a.iconPath)}});
    j["keyboardType"] = keyboardType;
    if (keys) {
        // UTF-16 units as numbers: a layout may write anything, lone surrogates included.
        j["keys"] = json::array();
        for (const auto& [code, key] : *keys)
            j["keys"].push_back(
                {code, key.status, std::vector<std::uint16_t>(key.text.begin(), key.text.end())});
    } else {
        j["keys"] = nullptr;
    }
    if (windows) {
        j["windows"] = json::array();
        for (const auto& w : *windows)
            j["windows"].push_back(
                {{"layer", optionalValue(w.layer)},
                 {"ownerPID", optionalValue(w.ownerPID)},
                 {"bounds",
                  w.bounds ? json(std::vector<double>(w.bounds->begin(), w.bounds->end())) : json(nullptr)}});
    } else {
        j["windows"] = nullptr;
    }
    j["windowOwners"] = json::array();
    for (const auto& app : windowOwners)
        j["windowOwners"].push_back(
            {{"pid", app.pid}, {"bundleIdentifier", app.bundleIdentifier}, {"name", app.name}});
    return j.dump();
}

std::optional<WorldSnapshot> WorldSnapshot::fromJson(std::string_view text) {
    // The cheap checks come first: length and nesting are tested before parsing, so the parser
    // never walks text that is too long or too deep.
    if (text.size() > maxBytes || !shallow(text, maxDepth))
        return std::nullopt;
    // With exceptions off, bad syntax yields a discarded value, which the object check rejects.
    auto j = json::parse(text, nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    try {
        WorldSnapshot s;
        if (j.at("devices").is_null()) {
            s.devices = std::nullopt;
        } else {
            for (const auto& d : j.at("devices")) {
                if (!d.is_object())
                    return std::nullopt;
                s.devices->push_back({d.at("id").get<AudioObjectID>(), optionalMember<std::string>(d, "uid"),
                                      optionalMember<std::string>(d, "name"),
                                      optionalMember<std::uint32_t>(d, "transport"),
                                      optionalIDs(d, "inputStreams"), optionalIDs(d, "outputStreams"),
                                      optionalMember<double>(d, "nominalSampleRate")});
            }
        }
        s.defaultInput = optionalMember<AudioObjectID>(j, "defaultInput");
        s.defaultOutput = optionalMember<AudioObjectID>(j, "defaultOutput");
        s.defaultSystemOutput = optionalMember<AudioObjectID>(j, "defaultSystemOutput");
        for (const auto& a : j.at("apps")) {
            if (!a.is_object())
                return std::nullopt;
            s.apps.push_back({a.at("bundleIdentifier").get<std::string>(), a.at("path").get<std::string>(),
                              optionalMember<std::string>(a, "iconPath")});
        }
        s.keyboardType = j.at("keyboardType").get<std::uint32_t>();
        if (!j.at("keys").is_null()) {
            s.keys.emplace();
            for (const auto& k : j.at("keys")) {
                // Each key must be a triple whose third item is a list; units are read as 16-bit
                // numbers, so lone surrogates survive the round trip.
                if (!k.is_array() || k.size() != 3 || !k[2].is_array())
                    return std::nullopt;
                std::u16string written;
                for (const auto& unit : k[2])
                    written.push_back(char16_t(unit.get<std::uint16_t>()));
                (*s.keys)[k[0].get<std::uint16_t>()] = {k[1].get<OSStatus>(), std::move(written)};
            }
        }
        if (j.at("windows").is_null()) {
            s.windows = std::nullopt;
        } else {
            for (const auto& w : j.at("windows")) {
                if (!w.is_object())
                    return std::nullopt;
                WorldSnapshot::Window window{optionalInteger(w, "layer"), optionalInteger(w, "ownerPID"),
                                             std::nullopt};
                // Bounds must be null or exactly four numbers; integers are accepted here, unlike
                // in layer and ownerPID.
                if (const auto& b = w.at("bounds"); !b.is_null()) {
                    if (!b.is_array() || b.size() != 4 ||
                        !std::all_of(b.begin(), b.end(), [](const json& v) { return v.is_number(); }))
                        return std::nullopt;
                    window.bounds = {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(),
                                     b[3].get<double>()};
                }
                s.windows->push_back(window);
            }
        }
        for (const auto& a : j.at("windowOwners")) {
            if (!a.is_object())
                return std::nullopt;
            // The pid must be a whole number within ProcessID's range before it is narrowed; a
            // null pid rejects the snapshot, whereas a null ownerPID in a window is allowed.
            auto pid = optionalInteger(a, "pid");
            if (!pid || *pid < std::numeric_limits<ProcessID>::min() ||
                *pid > std::numeric_limits<ProcessID>::max())
                return std::nullopt;
            s.windowOwners.push_back({ProcessID(*pid), a.at("bundleIdentifier").get<std::string>(),
                                      a.at("name").get<std::string>()});
        }
        return s;
    } catch (const std::exception&) {
        // A missing member, or one of another type or out of range.
        return std::nullopt;
    }
}

} // namespace tw::host
