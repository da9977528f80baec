#pragma once

#include "Platform/Dispatch.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tw {

struct SettingsFacilities;
class DragTileView;
class WindowServer;
class Workspace;

// One screen as the tile sees it: its frame and the part of it free of menu bar and dock, in screen
// coordinates with the origin at the first screen's bottom-left corner and y growing upwards (the
// window server's and Qt's y grows downwards; `flipped` turns one into the other).
struct TileScreen {
    QRectF frame;
    QRectF visibleFrame;
};

// A rectangle between top-left (y down) and bottom-left (y up) coordinates, both ways, where the first
// screen is `height` tall.
QRectF flipped(const QRectF& rect, double height);

// The agent's bundle, which the tile drags, for the settings program's own bundle: inside the agent's
// "Contents/Helpers" folder it is three levels up, anywhere else the installed "/Applications/Tonwell.app".
std::filesystem::path agentBundleURL(const std::filesystem::path& ownBundle);

// The floating tile under the System Settings window that drags the agent's bundle onto the
// Accessibility list. One per guide. While shown it looks for the window every quarter second, keeps
// the tile under it and gives up (asking for the guide window back) when it stays away too long.
class DragTileController {
public:
    static constexpr QSizeF tileSize{330, 76};
    static constexpr double followInterval = 0.25;
    // Between the window's bottom edge and the tile.
    static constexpr double gap = 12;
    // The tile never hangs lower than this above the bottom of the screen's visible frame...
    static constexpr double lowestAboveBottom = 4;
    // ...and sits this far above the window's bottom edge, inside it, when it would.
    static constexpr double insideAboveBottom = 16;
    static constexpr int missesOnceSeen = 6;
    static constexpr int missesNeverSeen = 48;
    // System Settings' windows no wider than this are not its main window.
    static constexpr double minimumWindowWidth = 300;
    static constexpr const char* systemSettingsIdentifier = "com.apple.systempreferences";

    // Drags the agent's bundle found from the running program's own.
    explicit DragTileController(const SettingsFacilities& facilities);
    DragTileController(const SettingsFacilities& facilities, const std::filesystem::path& ownBundle);
    ~DragTileController();
    DragTileController(const DragTileController&) = delete;
    DragTileController& operator=(const DragTileController&) = delete;

    // Shows the tile and follows System Settings; nothing when already shown.
    void show();
    // Stops following and removes the tile; harmless when hidden. The miss count and whether the
    // window was seen are kept: only giving up resets them.
    void hide();
    bool shown() const;

    // The System Settings window's frame in bottom-left coordinates (see TileScreen), flipped with the
    // first screen's height: the frontmost window on layer 0 of a running app with exactly System
    // Settings' bundle identifier whose bounds are complete and wider than the minimum. Malformed
    // entries are skipped; none when nothing qualifies or the server answers nothing usable.
    static std::optional<QRectF> settingsWindowFrame(const WindowServer& windows, const Workspace& workspace,
                                                     double flipHeight);
    // Where the tile's bottom-left corner goes for a window frame: centred 12 below it, or 16 inside
    // its bottom edge when that would leave the visible frame of the screen it is on (the first screen
    // it meets, else the first screen, else nothing).
    static QPointF tileOrigin(const QRectF& window, const std::vector<TileScreen>& screens);
    // Qt's screens, primary first, in bottom-left coordinates.
    static std::vector<TileScreen> qtScreens();

    const std::filesystem::path& appURL() const;
    // The tile's window while shown, null while hidden; it is on screen only while the window is found.
    DragTileView* panel() const;
    bool seen() const;
    int missing() const;
    // Where the screens come from (Qt's unless set).
    void setScreens(std::function<std::vector<TileScreen>()> screens);

private:
    void reposition();

    struct State;
    std::unique_ptr<State> state_;
    LifetimeToken token_;
};

} // namespace tw
