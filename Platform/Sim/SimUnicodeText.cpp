/*
 * Text services built on ICU: number detection by Unicode general category over UTF-8, root-locale
 * uppercasing, and comparison by a locale collator. The collator sits behind a small struct made
 * in the constructor. setLocale swaps in a new collator, and comparisons use whichever was set
 * last.
 */
#include "SimUnicodeText.h"

#include <stdexcept>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tw::sim {

namespace {
// Wraps the bytes for ICU without copying; ICU takes the length as a 32-bit int.
icu::StringPiece piece(std::string_view text) {
    return icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()));
}
} // namespace

struct SimUnicodeText::Collator {
    std::unique_ptr<icu::Collator> collator;
};

SimUnicodeText::SimUnicodeText(const std::string& locale) : collator_(std::make_unique<Collator>()) {
    setLocale(locale);
}

SimUnicodeText::~SimUnicodeText() = default;

void SimUnicodeText::setLocale(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
    // The swap happens only after success, so a failed setLocale keeps the previous collator.
    if (U_FAILURE(status) || !made)
        throw std::runtime_error("no collation for " + locale);
    // Accents count, case does not.
    made->setStrength(icu::Collator::SECONDARY);
    // With normalization on, precomposed and decomposed forms of the same accented letter compare
    // equal.
    made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    collator_->collator = std::move(made);
}

bool SimUnicodeText::containsNumber(std::string_view text) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT yields a negative code point for an ill-formed sequence, which the check below
        // skips. Any number category counts, so "½" is a number as well as "7".
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0)
            return true;
    }
    return false;
}

std::string SimUnicodeText::uppercased(std::string_view text) const {
    std::string out;
    // Uses the root locale, so uppercasing does not follow setLocale.
    icu::UnicodeString::fromUTF8(piece(text)).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

int SimUnicodeText::localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    auto result = collator_->collator->compareUTF8(piece(a), piece(b), status);
    // If the collator fails, this falls back to a plain byte comparison, which is case-sensitive.
    return U_FAILURE(status) ? a.compare(b) : static_cast<int>(result);
}

} // namespace tw::sim
