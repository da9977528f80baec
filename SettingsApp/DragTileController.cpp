/*
 * Keeps a floating drag tile under the System Settings window while it is shown. show builds the
 * DragTileView for the agent bundle worked out from the program's own bundle, places it at once
 * and then has the dispatch call reposition every followInterval. reposition asks the window
 * server for the settings window, flips its frame into bottom-left coordinates with the first
 * screen's height, and moves the tile to tileOrigin. Misses in a row are counted in the shared
 * State, and past the limit the guide window is asked back and the tile is hidden. hide cancels
 * the timer and deletes the view, deferring the deletion while the view's own drag runs.
 */
#include "DragTileController.h"

#include "Platform/Bundle.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "SettingsApp/AgentLink.h"
#include "SettingsApp/DragTileView.h"
#include "SettingsApp/GuideVisible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <limits>

namespace tw {

namespace {

// The settings program's own bundle: the `.app` folder around the running executable.
std::filesystem::path runningBundle() {
    const std::filesystem::path executable = QCoreApplication::applicationFilePath().toStdString();
    // When bundleOfExecutable finds no enclosing bundle, the executable's own folder is used
    // instead.
    return bundleOfExecutable(executable).value_or(executable.parent_path());
}

// The icon the workspace shows for the bundle, or the kit's mark when it has none (or none that loads).
QIcon agentIcon(const Workspace& workspace, const std::filesystem::path& appURL) {
    if (auto path = workspace.iconForFile(appURL)) {
        QIcon icon(QString::fromStdString(path->string()));
        // An icon path that exists but does not load still falls through to the mark, because a
        // pixmap is requested at the tile's icon size.
        if (!icon.pixmap(QSize(DragTileContent::iconSize, DragTileContent::iconSize)).isNull())
            return icon;
    }
    // The kit's mark, tinted with the accent colour resolved for the light appearance.
    const VDApp app = VDApp::tonwell;
    return app.markImage(DragTileContent::iconSize, KitPainter::color(app.accent(), AppearanceName::light),
                         false);
}

// None both when the key is absent and when its value is not a number; callers treat the two
// alike.
std::optional<double> boundsValue(const PlistDictionary& bounds, const char* key) {
    auto it = bounds.find(key);
    return it == bounds.end() ? std::nullopt : it->second.number();
}

} // namespace

// Its own inverse: y' = height - y - h. With height 900, y 100 and h 76 it gives 724, and flipping
// 724 gives 100 again.
QRectF flipped(const QRectF& rect, double height) {
    return {rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()};
}

// Example: /Applications/Tonwell.app/Contents/Helpers/Settings.app goes up through Helpers and
// Contents to /Applications/Tonwell.app. The substring test needs something after "Helpers/".
std::filesystem::path agentBundleURL(const std::filesystem::path& ownBundle) {
    if (ownBundle.string().find("/Contents/Helpers/") == std::string::npos)
        return "/Applications/Tonwell.app";
    // A trailing separator names no component of its own.
    std::filesystem::path path = ownBundle.has_filename() ? ownBundle : ownBundle.parent_path();
    for (int i = 0; i < 3; ++i)
        path = path.parent_path();
    return path;
}

// seen and missing outlive hide and show, so a new showing inherits the count; only giving up
// resets them.
struct DragTileController::State {
    SettingsFacilities facilities;
    std::filesystem::path appURL;
    QPointer<DragTileView> panel;
    CancellableRef timer;
    bool seen = false;
    int missing = 0;
    std::function<std::vector<TileScreen>()> screens = &DragTileController::qtScreens;
};

DragTileController::DragTileController(const SettingsFacilities& facilities)
    : DragTileController(facilities, runningBundle()) {}

// Aggregate-initialised with the same defaults as the member initialisers.
DragTileController::DragTileController(const SettingsFacilities& facilities,
                                       const std::filesystem::path& ownBundle)
    : state_(std::make_unique<State>(
          State{facilities, agentBundleURL(ownBundle), {}, {}, false, 0, &DragTileController::qtScreens})) {}

DragTileController::~DragTileController() {
    // Cancels the timer, whose callback captures this, and deletes the view the controller owns.
    hide();
}

void DragTileController::show() {
    // A second call would stack a second timer and a second view.
    if (state_->panel)
        return;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(state_->appURL.string()));
    state_->panel = new DragTileView(url, agentIcon(state_->facilities.workspace, state_->appURL),
                                     state_->facilities.dispatch);
    // Places the tile now rather than after the first tick. This call may also give up and clear
    // panel.
    reposition();
    // Giving up at once (misses left from an earlier showing) hid the tile again: nothing to follow.
    if (!state_->panel)
        return;
    // The callback checks this weak token before touching this, so a tick that arrives after the
    // controller is gone does nothing.
    std::weak_ptr<char> alive = token_.weak();
    state_->timer = state_->facilities.dispatch.every(followInterval, 0, [this, alive] {
        if (LifetimeToken::alive(alive))
            reposition();
    });
}

void DragTileController::hide() {
    // The timer goes first, so no tick can run reposition on a view that is being torn down.
    if (state_->timer)
        state_->timer->cancel();
    state_->timer.reset();
    if (DragTileView* panel = state_->panel) {
        // Cleared before the view is touched, so shown() is already false and reposition returns
        // early if anything re-enters.
        state_->panel = nullptr;
        panel->hide();
        // The guide may hide the tile while the tile's own drag runs, inside the tile's mouse handler.
        if (panel->dragging())
            panel->deleteLater();
        else
            delete panel;
    }
}

bool DragTileController::shown() const {
    return state_->panel != nullptr;
}

void DragTileController::reposition() {
    DragTileView* panel = state_->panel;
    if (!panel)
        return;
    const std::vector<TileScreen> screens = state_->screens();
    // Same height qtScreens flips with; 0 when there are no screens.
    const double flipHeight = screens.empty() ? 0 : screens.front().frame.height();
    const auto window =
        settingsWindowFrame(state_->facilities.windows, state_->facilities.workspace, flipHeight);
    if (!window) {
        // Each miss hides the tile but keeps the view.
        panel->hide();
        ++state_->missing;
        // At 0.25 s a tick, 6 misses is 1.5 s once the window was seen, and 48 misses is 12 s
        // before that. Example: once seen, misses 1 to 5 return here and the sixth gives up.
        const int limit = state_->seen ? missesOnceSeen : missesNeverSeen;
        if (state_->missing < limit)
            return;
        // Reset before hide, so a later show starts counting from scratch with the longer limit.
        state_->seen = false;
        state_->missing = 0;
        postGuideVisible(state_->facilities.local, true);
        hide();
        return;
    }
    // A find clears the misses and switches to the shorter limit.
    state_->missing = 0;
    state_->seen = true;
    const QPointF origin = tileOrigin(*window, screens);
    // tileOrigin works in bottom-left coordinates. Flipping the tile's own rectangle back gives
    // the top-left point that move expects.
    const QRectF frame = flipped(QRectF(origin, tileSize), flipHeight);
    const QPoint topLeft(qRound(frame.x()), qRound(frame.y()));
    // Moves only on a change, not on every tick.
    if (panel->pos() != topLeft)
        panel->move(topLeft);
    if (!panel->isVisible()) {
        // Raised only when it appears or reappears after a miss, so it comes up above System
        // Settings without being raised on every tick.
        panel->show();
        VDWindow::raise(panel);
    }
}

std::optional<QRectF> DragTileController::settingsWindowFrame(const WindowServer& windows,
                                                              const Workspace& workspace, double flipHeight) {
    const auto info = windows.copyWindowInfo(true);
    const PlistArray* list = info ? info->asArray() : nullptr;
    // A single entry that is not a dictionary rejects the whole list, not just that entry.
    if (!list)
        return std::nullopt;
    for (const PlistValue& entry : *list)
        if (!entry.asDictionary())
            return std::nullopt;
    // The first entry, in the server's order, that passes every check is returned.
    for (const PlistValue& entry : *list) {
        const PlistDictionary& window = *entry.asDictionary();
        auto layer = window.find(WindowServer::layerKey);
        if (layer == window.end() || !layer->second.asInteger() || *layer->second.asInteger() != 0)
            continue;
        auto owner = window.find(WindowServer::ownerPIDKey);
        if (owner == window.end() || !owner->second.asInteger())
            continue;
        const std::int64_t pid = *owner->second.asInteger();
        // Range-checked before narrowing to ProcessID, so a large number cannot wrap onto another
        // process.
        if (pid < std::numeric_limits<ProcessID>::min() || pid > std::numeric_limits<ProcessID>::max())
            continue;
        const auto app = workspace.runningApplication(static_cast<ProcessID>(pid));
        if (!app || app->bundleIdentifier != systemSettingsIdentifier)
            continue;
        auto bounds = window.find(WindowServer::boundsKey);
        const PlistDictionary* numbers = bounds == window.end() ? nullptr : bounds->second.asDictionary();
        if (!numbers)
            continue;
        bool allNumbers = true;
        // Every value in the bounds must be a number, not only the four that are read below.
        for (const auto& [key, value] : *numbers)
            allNumbers = allNumbers && value.number();
        const auto x = boundsValue(*numbers, "X");
        const auto y = boundsValue(*numbers, "Y");
        const auto width = boundsValue(*numbers, "Width");
        const auto height = boundsValue(*numbers, "Height");
        // The width must be strictly over 300. The negated comparison also rejects a NaN width.
        if (!allNumbers || !x || !y || !width || !height || !(*width > minimumWindowWidth))
            continue;
        return flipped(QRectF(*x, *y, *width, *height), flipHeight);
    }
    return std::nullopt;
}

QPointF DragTileController::tileOrigin(const QRectF& window, const std::vector<TileScreen>& screens) {
    QRectF area;
    // The first screen whose frame meets the window, in list order. With no screens, area stays an
    // empty rectangle at 0,0.
    auto on = std::find_if(screens.begin(), screens.end(),
                           [&](const TileScreen& screen) { return screen.frame.intersects(window); });
    if (on != screens.end())
        area = on->visibleFrame;
    else if (!screens.empty())
        area = screens.front().visibleFrame;
    // Example: a window at x 200, width 700 has its centre at 550, so x = 550 - 165 = 385. Only y
    // is ever adjusted.
    const double x = window.center().x() - tileSize.width() / 2;
    double y = window.y() - tileSize.height() - gap;
    // In bottom-left coordinates a rectangle's y is its bottom edge.
    if (y < area.y() + lowestAboveBottom)
        y = window.y() + insideAboveBottom;
    return {x, y};
}

std::vector<TileScreen> DragTileController::qtScreens() {
    std::vector<TileScreen> out;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return out;
    // Every screen is flipped with the primary screen's height, matching the flip used for the
    // window bounds.
    const double height = screens.front()->geometry().height();
    for (const QScreen* screen : screens)
        out.push_back({flipped(screen->geometry(), height), flipped(screen->availableGeometry(), height)});
    return out;
}

const std::filesystem::path& DragTileController::appURL() const {
    return state_->appURL;
}

DragTileView* DragTileController::panel() const {
    return state_->panel;
}

bool DragTileController::seen() const {
    return state_->seen;
}

int DragTileController::missing() const {
    return state_->missing;
}

void DragTileController::setScreens(std::function<std::vector<TileScreen>()> screens) {
    // Takes effect at the next reposition.
    state_->screens = std::move(screens);
}

} // namespace tw
