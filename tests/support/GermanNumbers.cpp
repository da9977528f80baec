/*
 * Holds LC_NUMERIC at de_DE.UTF-8 while alive, restoring the saved locale afterwards.
 */
#include "GermanNumbers.h"

#include <clocale>

namespace tw::test {

GermanNumbers::GermanNumbers() {
    const char* now = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    previous_ = now ? now : "C";
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

GermanNumbers::~GermanNumbers() {
    std::setlocale(LC_NUMERIC, previous_.c_str());
}

} // namespace tw::test
