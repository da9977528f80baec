#pragma once

#include <string>
#include <string_view>

namespace tw {

// The system's Unicode text services: character classes, case mapping and the user's collation. Texts are
// UTF-8. Safe to use from any thread.
class UnicodeText {
public:
    virtual ~UnicodeText() = default;
    // True when the text holds a character that is a number in the Unicode sense: a decimal digit of any
    // script, a letter number (Ⅻ) or another number (½, ²).
    virtual bool containsNumber(std::string_view text) const = 0;
    // The text in upper case by Unicode's full mapping, the same in every locale ("ß" gives "SS").
    virtual std::string uppercased(std::string_view text) const = 0;
    // Orders two texts as the user's language does, ignoring case: negative, zero or positive.
    virtual int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) const = 0;
};

} // namespace tw
