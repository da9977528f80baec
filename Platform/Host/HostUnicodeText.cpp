#include "HostUnicodeText.h"

#include <QString>
#include <algorithm>
#include <unicode/coll.h>
#include <unicode/locid.h>

namespace tw::host {

namespace {
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

HostUnicodeText::HostUnicodeText(const QLocale& locale) : collator_(locale) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    // Under the C locale (C.UTF-8 and POSIX included) Qt compares code points, which puts "Équipe" after
    // "Zoom". The language-neutral Unicode order stands in for a language there.
    if (locale.language() == QLocale::C) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status) && made) {
            // Accents count, case does not, as in the collator for a language.
            made->setStrength(icu::Collator::SECONDARY);
            made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
            root_ = std::move(made);
        }
    }
    // The collator sets itself up at its first use; done here, later comparisons only read it.
    collator_.compare(QStringLiteral("a"), QStringLiteral("b"));
}

HostUnicodeText::~HostUnicodeText() = default;

bool HostUnicodeText::containsNumber(std::string_view text) const {
    const auto characters = qt(text).toUcs4();
    return std::any_of(characters.begin(), characters.end(), [](char32_t c) { return QChar::isNumber(c); });
}

std::string HostUnicodeText::uppercased(std::string_view text) const {
    return qt(text).toUpper().toStdString();
}

int HostUnicodeText::localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) const {
    if (root_) {
        UErrorCode status = U_ZERO_ERROR;
        const auto result =
            root_->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
        if (U_SUCCESS(status))
            return static_cast<int>(result);
    }
    return collator_.compare(qt(a), qt(b));
}

} // namespace tw::host
