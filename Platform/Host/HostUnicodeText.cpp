#include "HostUnicodeText.h"

#include <QLocale>
#include <QString>
#include <algorithm>

namespace tw::host {

namespace {
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

HostUnicodeText::HostUnicodeText() : collator_(QLocale::system()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    // The collator sets itself up at its first use; done here, later comparisons only read it.
    collator_.compare(QStringLiteral("a"), QStringLiteral("b"));
}

bool HostUnicodeText::containsNumber(std::string_view text) const {
    const auto characters = qt(text).toUcs4();
    return std::any_of(characters.begin(), characters.end(), [](char32_t c) { return QChar::isNumber(c); });
}

std::string HostUnicodeText::uppercased(std::string_view text) const {
    return qt(text).toUpper().toStdString();
}

int HostUnicodeText::localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) const {
    return collator_.compare(qt(a), qt(b));
}

} // namespace tw::host
