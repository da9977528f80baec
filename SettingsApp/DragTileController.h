#pragma once

#include <memory>

namespace tw {

struct SettingsFacilities;

// The floating tile under the System Settings window that drags the agent's bundle onto the
// Accessibility list. One per guide.
class DragTileController {
public:
    explicit DragTileController(const SettingsFacilities& facilities);
    ~DragTileController();
    DragTileController(const DragTileController&) = delete;
    DragTileController& operator=(const DragTileController&) = delete;

    // Shows the tile and follows System Settings; nothing when already shown.
    void show();
    // Stops following and removes the tile; harmless when hidden.
    void hide();
    bool shown() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tw
