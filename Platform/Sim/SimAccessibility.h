#pragma once

#include "Platform/Accessibility.h"

namespace tw::sim {

// The simulated Accessibility permission: the user turns it on or off in System Settings at any time.
class SimAccessibility : public Accessibility {
public:
    bool isProcessTrusted() const override {
        ++checks_;
        return trusted_;
    }

    bool isProcessTrustedWithPrompt() override {
        ++checks_;
        if (!trusted_)
            ++prompts_;
        return trusted_;
    }

    // Steering face.
    void setTrusted(bool trusted) { trusted_ = trusted; }
    bool trusted() const { return trusted_; }
    // How often the program asked.
    int checks() const { return checks_; }
    // How often the system's prompt was shown.
    int prompts() const { return prompts_; }

private:
    bool trusted_ = false;
    mutable int checks_ = 0;
    int prompts_ = 0;
};

} // namespace tw::sim
