#pragma once

#include "Platform/Accessibility.h"

#include <functional>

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
        if (!trusted_) {
            ++prompts_;
            if (prompted_)
                prompted_();
        }
        return trusted_;
    }

    // Steering face.
    void setTrusted(bool trusted) {
        if (trusted == trusted_)
            return;
        trusted_ = trusted;
        if (changed_)
            changed_();
    }
    // The World's wiring: told when the prompt shows and when trust changes.
    void setHooks(std::function<void()> prompted, std::function<void()> changed) {
        prompted_ = std::move(prompted);
        changed_ = std::move(changed);
    }
    bool trusted() const { return trusted_; }
    // How often the program asked.
    int checks() const { return checks_; }
    // How often the system's prompt was shown.
    int prompts() const { return prompts_; }

private:
    bool trusted_ = false;
    mutable int checks_ = 0;
    int prompts_ = 0;
    std::function<void()> prompted_;
    std::function<void()> changed_;
};

} // namespace tw::sim
