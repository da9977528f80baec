#pragma once

#include "Platform/UnicodeText.h"

#include <QCollator>

namespace tw::host {

// Qt's Unicode data and case mapping, and its collation for the user's locale.
class HostUnicodeText : public UnicodeText {
public:
    HostUnicodeText();

    bool containsNumber(std::string_view text) const override;
    std::string uppercased(std::string_view text) const override;
    int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) const override;

private:
    QCollator collator_;
};

} // namespace tw::host
