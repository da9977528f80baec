#pragma once

#include "Platform/UnicodeText.h"

#include <memory>
#include <string>

namespace tw::sim {

// The simulated Mac's text services, by the same Unicode library as a real system's: ICU's character
// data, case mapping and collation for the user's locale ("en_US" unless a test says otherwise).
class SimUnicodeText : public UnicodeText {
public:
    explicit SimUnicodeText(const std::string& locale = "en_US");
    ~SimUnicodeText() override;

    bool containsNumber(std::string_view text) const override;
    std::string uppercased(std::string_view text) const override;
    int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) const override;

    // --- Steering face ---
    // The user's language and region, as ICU names them ("sv_SE").
    void setLocale(const std::string& locale);

private:
    struct Collator;
    std::unique_ptr<Collator> collator_;
};

} // namespace tw::sim
