#pragma once

#include "Platform/Dispatch.h"
#include "Platform/PlistValue.h"
#include "Platform/Workspace.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw::sim {

class World;

// System Settings on the simulated Mac, as state: the app, its one window (on screen or not, its frame in
// the window server's top-left coordinates) and the pane it shows, with the lists of the panes the agent
// cares about. An "x-apple.systempreferences:" address starts or activates the app at once and shows the
// named pane `paneDelay` seconds later. A switch flipped in a list changes what it stands for (the agent's
// Accessibility trust, its Bluetooth permission, its login item, Bluetooth's power), which the agent then
// reads through its usual facilities. Closing the window quits the app, as the real one does. The window
// server lists the window while it is on screen. All on the World's main queue.
class SimSystemSettings {
public:
    static constexpr const char* bundleIdentifier = "com.apple.systempreferences";
    static constexpr const char* scheme = "x-apple.systempreferences:";
    // From an address to its pane on screen.
    static constexpr double paneDelay = 0.5;
    // Where the agent lives unless the World is told otherwise.
    static constexpr const char* defaultAgentBundle = "/Applications/Tonwell.app";
    static constexpr const char* agentBundleIdentifier = "com.marbleford.tonwell";
    static constexpr const char* agentName = "Tonwell";

    enum class Pane { general, bluetooth, loginItems, privacyBluetooth, privacyAccessibility };
    // "general", "bluetooth", "loginItems", "privacyBluetooth", "privacyAccessibility".
    static std::string rawValue(Pane pane);
    // The pane an address names; none for an address of another scheme. An address of the scheme that
    // names no pane known here opens General.
    static std::optional<Pane> paneFor(const std::string& url);
    // The pane whose switch a step names: "accessibility", "bluetoothPermission", "loginItem", "bluetooth".
    static std::optional<Pane> switchPane(const std::string& name);

    // The window's frame: top-left origin, y downwards, as the window server gives bounds.
    struct Frame {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Frame&) const = default;
    };
    static constexpr Frame defaultFrame{260, 120, 680, 500};
    // Frames outside these bounds are refused.
    static constexpr double maxCoordinate = 100000;
    static constexpr double minSide = 1;

    // One row of a pane's list. `on` is none for a row without a switch (a paired device).
    struct Entry {
        std::string id; // a bundle identifier, "bluetooth" for the power switch, an address for a device
        std::string name;
        std::optional<bool> on;
        // Whether the user may flip the switch (a policy may hold it).
        bool enabled = true;
        // A second line, such as a device's connection.
        std::string detail;
        bool isAgent = false;
        bool operator==(const Entry&) const = default;
    };

    explicit SimSystemSettings(World& world);
    ~SimSystemSettings();
    SimSystemSettings(const SimSystemSettings&) = delete;
    SimSystemSettings& operator=(const SimSystemSettings&) = delete;

    // --- What shows ---
    // The running app's process, or none.
    std::optional<ProcessID> pid() const;
    // The pane shown; none before the window first showed.
    std::optional<Pane> pane() const { return pane_; }
    bool onScreen() const { return onScreen_ && pid().has_value(); }
    Frame frame() const { return frame_; }
    // The rows of a pane's list, in order.
    std::vector<Entry> entries(Pane pane) const;
    // Counts every time the app was brought to the front with its window, so a window can raise itself.
    int activations() const { return activations_; }

    // --- What the user and other programs do ---
    // A program opens an address (what the workspace hands over). Other schemes are ignored.
    void open(const std::string& url);
    // Flips the switch of row `id` in `pane`'s list. False, changing nothing, when the window does not show
    // that pane, there is no such row, or its switch cannot be flipped.
    bool setSwitch(Pane pane, const std::string& id, bool on);
    // A file dropped on the Accessibility list. The agent's bundle is taken (copied in, as the system
    // takes a dropped app): listed, switched off until the user switches it on. False for anything else,
    // or while the window does not show that list.
    bool drop(const std::filesystem::path& path);
    // The window moved or was resized (by the user, or as the desktop placed it). False for a frame out
    // of bounds or while it is not on screen.
    bool setFrame(Frame frame);
    // The user closes the window; the app quits with it.
    void close();

    // --- The simulated Mac's own wiring ---
    void setAgentBundle(std::filesystem::path path) { agentBundle_ = std::move(path); }
    const std::filesystem::path& agentBundle() const { return agentBundle_; }
    bool isAgentBundle(const std::filesystem::path& path) const;
    // The agent asked for Accessibility with the system's prompt: the system lists it, switched off.
    void agentPrompted();
    // Another app in the Accessibility list (from a scenario).
    void listForAccessibility(Entry entry);
    // Called by the World when an app quits.
    void appQuit();

    // Observers hear, on the main queue and at once, of every change of what shows.
    using ObserverID = std::uint64_t;
    ObserverID observe(std::function<void()> observer);
    void unobserve(ObserverID id);
    // Tells observers and updates the window list; for changes made through other facilities.
    void changed();

private:
    void publishWindow();

    World& world_;
    std::filesystem::path agentBundle_ = defaultAgentBundle;
    std::optional<Pane> pane_;
    bool onScreen_ = false;
    Frame frame_ = defaultFrame;
    int activations_ = 0;
    bool agentListed_ = false;
    std::vector<Entry> otherAccessibility_;
    std::map<ObserverID, std::function<void()>> observers_;
    ObserverID nextObserver_ = 1;
    std::vector<CancellableRef> pending_;
    LifetimeToken token_;
};

} // namespace tw::sim
