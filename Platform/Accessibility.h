#pragma once

namespace tw {

// The Accessibility permission, which an event tap that can drop events needs. The user grants or
// revokes it in System Settings at any time, while the program runs.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Asks without showing the system's prompt.
    virtual bool isProcessTrusted() const = 0;
    // Asks and, when not trusted, shows the system's prompt that leads to the Accessibility settings.
    virtual bool isProcessTrustedWithPrompt() = 0;
};

} // namespace tw
