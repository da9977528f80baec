#pragma once

#include "Verdel/VDStatusPanel.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace tw {

class Dispatch;
class VDKitPanelView;

// The status panel for native-style views: the kit's status panel (placement, the 0.25 s rule, Escape,
// closing when it loses activation) holding a VDKitPanelView, 300 wide, that shows what `build` returns
// at each opening, stacked from the top with 8 points above and below.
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

    // The views to show, built afresh at each opening; none unless set.
    std::function<QList<QWidget*>()> build = [] { return QList<QWidget*>(); };
    std::function<void()> onOpen;
    std::function<void()> onClose;

    static constexpr int width = 300;

private:
    void rebuild();

    VDKitPanelView* content_;
    std::unique_ptr<VDStatusPanel> panel_;
    QList<QWidget*> views_;
};

} // namespace tw
