#pragma once

#include "Platform/StatusBar.h"
#include "Verdel/VDStatusPanel.h"

#include <memory>

namespace tw {

// A status item's button as the kit's status panel sees it: the panel drops down under the item's screen
// rectangle and highlights the item while it is open.
class StatusItemButton : public VDStatusButton {
    Q_OBJECT
public:
    explicit StatusItemButton(std::shared_ptr<StatusItem> item, QObject* parent = nullptr);

    std::optional<QRect> screenRect() const override;
    // The screen that holds the rectangle's centre.
    QScreen* screen() const override;
    void setHighlighted(bool highlighted) override { item_->setHighlighted(highlighted); }

    const std::shared_ptr<StatusItem>& item() const { return item_; }

private:
    std::shared_ptr<StatusItem> item_;
};

} // namespace tw
