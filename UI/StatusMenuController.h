#pragma once

#include "Platform/Dispatch.h"
#include "Platform/StatusBar.h"

#include <QObject>
#include <functional>
#include <memory>

namespace tw {

class AboutWindow;
class PanelModel;
class Services;
class StatusItemButton;
class VDStatusPanel;

// The agent's own menu-bar item and the status panel under it: a press on the item opens or closes the
// panel, each opening prepares fresh values, and while the panel is open Command-"," opens the settings
// and Command-"q" quits. Main thread only.
class StatusMenuController {
public:
    static constexpr const char* autosaveName = "Tonwell.main";

    // The services, and the status bar in them, must outlive this.
    explicit StatusMenuController(Services& s);
    // Takes the item out of the menu bar.
    ~StatusMenuController();
    StatusMenuController(const StatusMenuController&) = delete;
    StatusMenuController& operator=(const StatusMenuController&) = delete;

    // Redraws the panel while it shows; a closed panel is brought up to date when it next opens.
    void refresh();
    // The item's action: closes the panel while it shows, else opens it under `button`, unless the panel
    // closed 0.25 s ago or less (the same press that took the key status away from it).
    void clicked(StatusItem& button);
    // The item is shown exactly while "hideMenuIcon" is not set.
    void applyVisibility();

    const std::shared_ptr<StatusItem>& item() const { return item_; }
    // Shared, so that views may outlive the controller; its actions then do nothing.
    const std::shared_ptr<PanelModel>& model() const { return model_; }
    // None until the first click.
    VDStatusPanel* panel() const { return panel_.get(); }
    // The key monitor while the panel is open, else null.
    QObject* keyMonitor() const;
    // "About Tonwell", once the footer first opened it.
    AboutWindow* aboutWindow() const { return about_.get(); }

    // Start the settings program, or its welcome guide.
    std::function<void()> openSettings;
    std::function<void()> openGuide;
    // Reads the battery of the connected devices, at each opening; the delegate's.
    std::function<void()> refreshBattery;

private:
    class KeyMonitor;

    VDStatusPanel& makePanel();
    void willOpen();
    void closePanel();
    void showAbout();
    void removeKeyMonitor();

    Services& s_;
    std::shared_ptr<StatusItem> item_;
    std::unique_ptr<StatusItemButton> button_;
    std::shared_ptr<PanelModel> model_;
    std::unique_ptr<VDStatusPanel> panel_;
    std::unique_ptr<KeyMonitor> keyMonitor_;
    std::unique_ptr<AboutWindow> about_;
    LifetimeToken lifetime_;
};

} // namespace tw
