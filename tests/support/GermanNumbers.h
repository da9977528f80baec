#pragma once

#include <string>

namespace tw::test {

// Puts the C library's number format (LC_NUMERIC) under de_DE.UTF-8, whose decimal mark is a comma, for
// as long as it lives, then restores the one before. `active()` is false when the locale is not installed
// (scripts/setup generates it); tests then skip with `skipReason`.
class GermanNumbers {
public:
    GermanNumbers();
    ~GermanNumbers();
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;

    bool active() const { return active_; }
    static constexpr const char* skipReason =
        "the locale de_DE.UTF-8 is not installed; scripts/setup generates it with locale-gen";

private:
    std::string previous_;
    bool active_ = false;
};

} // namespace tw::test
