#pragma once

#include "Verdel/KitAccessible.h"

#include <QWidget>
#include <functional>

namespace tw {

// The kit's slider, 18 points high and as wide as it is given: a 6-point track, an ink fill up to the
// knob's centre and a 22 x 18 knob. A press sets the value at once and a drag follows the pointer, with
// no step; each drag reports its start and its end to `onEditingChanged` exactly once. The knob always
// shows the value, which the owner holds: a drag writes it through valueChanged().
class VDSlider : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    VDSlider(const QString& label, double value, double lower, double upper,
             std::function<void(bool)> onEditingChanged = {}, QWidget* parent = nullptr);

    static constexpr qreal knobWidth = 22;
    static constexpr int height = 18;

    QString label() const { return label_; }
    double value() const { return value_; }
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    bool dragging() const { return dragging_; }
    // Shows a value set by the owner; nothing is reported.
    void setValue(double value);

    // The length the knob travels: the width less the knob, at least 1.
    qreal usableLength() const;
    // Where the value sits in the range, 0 to 1; 0 for a range with no width.
    qreal fraction() const;
    // The value a pointer at `x` gives.
    double valueAt(qreal x) const;
    QRectF knobRect() const;
    QRectF fillRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
    QString accessibleLabel() const override { return label_; }
    std::optional<Range> accessibleRange() const override { return Range{lower_, upper_, value_}; }
    // An adjustment through assistive technology writes the value without reporting an edit.
    void accessibleSetValue(double value) override;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void drag(qreal x);
    Q_INVOKABLE void endDrag();
    void write(double value);

    QString label_;
    double value_;
    double lower_;
    double upper_;
    std::function<void(bool)> onEditingChanged_;
    bool dragging_ = false;
};

} // namespace tw
