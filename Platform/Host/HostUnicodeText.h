#pragma once

#include "Platform/UnicodeText.h"

#include <QCollator>
#include <QLocale>
#include <memory>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace tw::host {

// Qt's Unicode data and case mapping, and its collation for the user's locale; under the C or POSIX
// locale, ICU's root collation.
class HostUnicodeText : public UnicodeText {
public:
    explicit HostUnicodeText(const QLocale& locale = QLocale::system());
    ~HostUnicodeText() override;

    bool containsNumber(std::string_view text) const override;
    std::string uppercased(std::string_view text) const override;
    int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) const override;

private:
    QCollator collator_;
    std::unique_ptr<icu::Collator> root_; // set under the C locale
};

} // namespace tw::host
