#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace tw {

class Bundle;
class Dispatch;

// "About Tonwell": the kit's about screen in a small window, built on its first showing and kept for the
// agent's life; closing it only hides it. Main thread only.
class AboutWindow {
public:
    static constexpr const char* blurb = "Your headphones, behaving. One click connects them, music stays in "
                                         "full quality, ▶︎ goes to your "
                                         "player and every app gets its own volume.";
    // The information-dictionary key of the product's web page.
    static constexpr const char* websiteKey = "TWWebsiteURL";

    // `updater` tells whether an updater exists when the window is built; `checkForUpdates` starts the
    // user's check.
    AboutWindow(const Bundle& bundle, const Dispatch& dispatch, std::function<bool()> updater,
                std::function<void()> checkForUpdates);
    ~AboutWindow();
    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    void show();
    // The window once built, else null.
    QWidget* window() const { return window_.get(); }
    // "<short version> (<version>)", a missing or non-text value giving nothing.
    static QString versionText(const Bundle& bundle);

private:
    void build();

    const Bundle& bundle_;
    const Dispatch& dispatch_;
    std::function<bool()> updater_;
    std::function<void()> checkForUpdates_;
    std::unique_ptr<QWidget> window_;
};

} // namespace tw
