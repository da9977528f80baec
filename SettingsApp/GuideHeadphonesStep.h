#pragma once

#include "SettingsApp/GuideStepScreen.h"

#include <optional>
#include <string>
#include <vector>

namespace tw {

class VDButton;
class VDRow;
class VDSwitch;

// The guide's second screen: the Bluetooth permission until the agent has it, then the paired devices,
// each with a switch that saves or forgets it, and a button that connects the first saved device.
class GuideHeadphonesStep : public GuideStepScreen {
    Q_OBJECT
public:
    explicit GuideHeadphonesStep(GuideStepContext& context);

    // The switch of the paired device with this published address; none without a row for it.
    VDSwitch* deviceSwitch(const std::string& address) const;
    // "Continue" or "Skip for now".
    VDButton* forwardButton() const { return forward_; }
    // None until a device is saved while Bluetooth is allowed.
    VDButton* connectButton() const { return connect_; }
    // The scroll view around four or more devices; none for fewer.
    QWidget* scrollView() const { return scroll_; }

    // A paired list this long or longer scrolls.
    static constexpr std::size_t scrollingFrom = 4;
    static constexpr int scrollHeight = 151;

protected:
    void refresh() override;

private:
    // What decides the rows: the permission, or the paired devices by address and name.
    struct RowsShape {
        enum class Kind { ask, denied, nonePaired, paired } kind;
        std::vector<std::pair<std::string, std::string>> devices;
        bool operator==(const RowsShape&) const = default;
    };
    // What decides the actions: whether a device is saved, and the connect button's title and state.
    struct ActionsShape {
        bool saved;
        std::optional<QString> connect;
        bool busy;
        bool operator==(const ActionsShape&) const = default;
    };
    RowsShape rowsShape() const;
    ActionsShape actionsShape() const;
    void rebuildRows(const RowsShape& shape);
    void rebuildActions(const ActionsShape& shape);
    bool isSaved(const std::string& address) const;

    std::optional<RowsShape> rowsShape_;
    std::optional<ActionsShape> actionsShape_;
    std::vector<std::pair<std::string, VDSwitch*>> switches_;
    std::vector<std::pair<std::string, VDRow*>> pairedRows_;
    QWidget* scroll_ = nullptr;
    VDButton* forward_ = nullptr;
    VDButton* connect_ = nullptr;
};

} // namespace tw
