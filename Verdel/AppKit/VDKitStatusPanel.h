#pragma once

#include "Verdel/VDStatusPanel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace tw {

class Dispatch;
class VDKitPanelView;

// The status panel for native-style views: the kit's status panel (placement, the 0.25 s rule, Escape,
// closing when it loses activation) holding a VDKitPanelView, 300 wide, that shows what `build` returns
// at each opening, stacked from the top with 8 points above and below. The panel owns the views it is
// given: it deletes them at the next opening or with itself, skipping any that was deleted before.
class VDKitStatusPanel : public QObject {
    Q_OBJECT
public:
    explicit VDKitStatusPanel(const Dispatch& dispatch, QObject* parent = nullptr);
    ~VDKitStatusPanel() override;

    void open(VDStatusButton* button);
    void close();
    bool isShown() const { return panel_->isShown(); }
    QWidget* window() const { return panel_->window(); }
    VDKitPanelView* content() const { return content_; }

    using Views = std::vector<std::unique_ptr<QWidget>>;
    // The views to show, built afresh at each opening; none unless set.
    std::function<Views()> build = [] { return Views(); };
    std::function<void()> onOpen;
    std::function<void()> onClose;

    static constexpr int width = 300;

private:
    void rebuild();

    VDKitPanelView* content_;
    std::unique_ptr<VDStatusPanel> panel_;
    std::vector<QPointer<QWidget>> views_;
};

} // namespace tw
