#pragma once

#include "Platform/Dispatch.h"
#include "Platform/LoginItemService.h"

#include <filesystem>
#include <memory>
#include <string>

class QFileSystemWatcher;

namespace tw::host {

// The login item on a Linux desktop: an autostart entry (a ".desktop" file in the user's autostart
// folder) that starts the program at login. An entry the user switched off in the desktop's startup
// settings ("Hidden=true" or "X-GNOME-Autostart-enabled=false") is registered but waits for the user's
// OK, as an item waiting for approval does; a registration leaves such an entry as it is. The entry is
// watched on disk, so observers hear of changes made by the desktop's settings as well as by this class,
// on the main queue. Main thread only.
class HostLoginItem : public LoginItemService {
public:
    // `entry` is the autostart file, `executable` what it starts; `openSettings` shows the desktop's
    // startup settings, when there are any.
    HostLoginItem(Dispatch& dispatch, std::filesystem::path entry, std::filesystem::path executable,
                  Work openSettings = {});
    ~HostLoginItem() override;
    HostLoginItem(const HostLoginItem&) = delete;
    HostLoginItem& operator=(const HostLoginItem&) = delete;

    // "~/.config/autostart/<name>.desktop", or under $XDG_CONFIG_HOME when it is set.
    static std::filesystem::path defaultEntry(const std::string& name);

    LoginItemStatus status() const override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;
    void openLoginItemsSettings() override;
    ObserverTokenPtr observeStatusChanges(Work handler) override;

private:
    void watch();
    void changedOnDisk();

    static constexpr const char* statusChanged = "statusChanged";
    Dispatch& dispatch_;
    const std::filesystem::path entry_;
    const std::filesystem::path executable_;
    Work openSettings_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    LoginItemStatus last_;
    ObserverList<Work> observers_;
    LifetimeToken token_;
};

} // namespace tw::host
