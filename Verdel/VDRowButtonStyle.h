#pragma once

#include "Verdel/Appearance.h"
#include "Verdel/KitAccessible.h"

#include <QAbstractButton>
#include <QRectF>

class QGraphicsOpacityEffect;
class QPainter;

namespace tw {

class FocusRing;

// How a full-width row button is drawn: its whole rectangle is the click area, `VD.chip` behind it while
// pressed, and label and highlight together at 0.4 when not enabled. No padding, frame or animation.
class VDRowButtonStyle {
public:
    explicit VDRowButtonStyle(bool isEnabled) : isEnabled_(isEnabled) {}

    bool isEnabled() const { return isEnabled_; }
    qreal opacity() const;
    // The pressed highlight behind the label.
    void paintBackground(QPainter& painter, AppearanceName appearance, const QRectF& bounds,
                         bool pressed) const;

private:
    bool isEnabled_;
};

// A button whose label is a widget laid out inside it, drawn in VDRowButtonStyle with the enabled state
// it inherits. Assistive tools meet a button named by `accessibleText`.
class VDRowButton : public QAbstractButton, public KitAccessibleElement {
    Q_OBJECT
public:
    // Takes `label` as its only child; the button's layout keeps it at the button's full size.
    VDRowButton(QWidget* label, std::function<void()> action, QWidget* parent = nullptr);

    QWidget* label() const { return label_; }
    VDRowButtonStyle style() const { return VDRowButtonStyle(isEnabled()); }
    void setAccessibleText(const QString& text) { accessibleText_ = text; }
    void setSelectedTrait(std::optional<bool> selected) { selected_ = selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleLabel() const override { return accessibleText_; }
    bool accessibleActs() const override { return true; }
    bool accessiblePress() override;
    std::optional<bool> accessibleSelected() const override { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void applyOpacity();

    QWidget* label_;
    std::function<void()> action_;
    QString accessibleText_;
    std::optional<bool> selected_;
    QGraphicsOpacityEffect* dimming_ = nullptr;
    FocusRing* focusRing_;
};

} // namespace tw
