#pragma once

#include "Verdel/KitAccessible.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace tw {

// The kit's switch, 36 x 22. A click in its capsule flips it, the knob sliding over 0.15 s with an
// ease-out unless motion is reduced; a state set from outside shows at once. Its label is never drawn:
// it names the toggle for assistive tools, whose toggle and press actions flip it as a click does.
class VDSwitch : public QAbstractButton, public KitAccessibleElement {
    Q_OBJECT
public:
    VDSwitch(const QString& label, bool isOn, QWidget* parent = nullptr);

    QString label() const { return accessibleName(); }
    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    // Where the knob is drawn, from 0 (off) to 1 (on).
    qreal knobProgress() const { return progress_; }
    // The knob's slide; a test can pause it and step its time.
    QVariantAnimation& animation() { return animation_; }

    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleLabel() const override { return label(); }
    std::optional<bool> accessibleChecked() const override { return isOn(); }
    // Qt's own toggle action would flip the state without the click its owner listens for.
    bool accessibleActs() const override { return true; }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;

private:
    QVariantAnimation animation_;
    qreal progress_;
};

} // namespace tw
