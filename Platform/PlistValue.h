/*
 * A tagged property-list value: one variant holds a Boolean, 64-bit integer, real, string, byte
 * data, date, array or dictionary, and arrays and dictionaries nest PlistValue itself.
 * Constructors choose the alternative from the argument's C++ type. Readers ask type() or call an
 * as… accessor, which yields a pointer to the held value or null on a mismatch.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tw {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;
using PlistData = std::vector<std::uint8_t>;

// A property-list date: a point in wall-clock time.
struct PlistDate {
    std::chrono::system_clock::time_point time;
    bool operator==(const PlistDate&) const = default;
};

// One property-list value: Boolean, integer, real, string, data, date, array or dictionary.
class PlistValue {
public:
    // The enumerators follow Storage's alternatives in order, because type() casts the variant
    // index; reordering only one of them breaks it.
    enum class Type { boolean, integer, real, string, data, date, array, dictionary };
    using Storage = std::variant<bool, std::int64_t, double, std::string, PlistData, PlistDate, PlistArray,
                                 PlistDictionary>;

    // A default-constructed value is Boolean false.
    PlistValue() : storage_(false) {}
    PlistValue(bool v) : storage_(v) {}
    // Without these, an int or unsigned argument would be ambiguous between the int64 and double
    // constructors; both become integers.
    PlistValue(int v) : storage_(static_cast<std::int64_t>(v)) {}
    PlistValue(unsigned v) : storage_(static_cast<std::int64_t>(v)) {}
    PlistValue(std::int64_t v) : storage_(v) {}
    PlistValue(double v) : storage_(v) {}
    // Without this, a string literal would convert to bool instead of becoming a string.
    PlistValue(const char* v) : storage_(std::string(v)) {}
    PlistValue(std::string v) : storage_(std::move(v)) {}
    PlistValue(PlistData v) : storage_(std::move(v)) {}
    PlistValue(PlistDate v) : storage_(v) {}
    PlistValue(PlistArray v) : storage_(std::move(v)) {}
    PlistValue(PlistDictionary v) : storage_(std::move(v)) {}

    Type type() const { return static_cast<Type>(storage_.index()); }

    // The pointers point into storage_ and stay valid only while this value lives unchanged.
    const bool* asBool() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asReal() const { return std::get_if<double>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const PlistData* asData() const { return std::get_if<PlistData>(&storage_); }
    const PlistDate* asDate() const { return std::get_if<PlistDate>(&storage_); }
    const PlistArray* asArray() const { return std::get_if<PlistArray>(&storage_); }
    const PlistDictionary* asDictionary() const { return std::get_if<PlistDictionary>(&storage_); }

    // A number (integer or real) as a double, the way Foundation's NSNumber answers.
    std::optional<double> number() const {
        // An integer 3 gives 3.0 and a string gives none; integers beyond 2^53 may lose precision.
        if (auto i = asInteger())
            return static_cast<double>(*i);
        if (auto r = asReal())
            return *r;
        return std::nullopt;
    }

    const Storage& storage() const { return storage_; }
    // Comparison is deep and by alternative, so integer 1 and real 1.0 are unequal.
    bool operator==(const PlistValue& other) const { return storage_ == other.storage_; }

private:
    Storage storage_;
};

} // namespace tw
