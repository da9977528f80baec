#include "DragTileController.h"

namespace tw {

// Placeholder until the tile is built: it only remembers whether it is shown.
struct DragTileController::State {
    bool shown = false;
};

DragTileController::DragTileController(const SettingsFacilities&) : state_(std::make_unique<State>()) {}
DragTileController::~DragTileController() = default;

void DragTileController::show() {
    state_->shown = true;
}
void DragTileController::hide() {
    state_->shown = false;
}
bool DragTileController::shown() const {
    return state_->shown;
}

} // namespace tw
