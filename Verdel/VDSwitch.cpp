#include "Verdel/VDSwitch.h"

#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDSwitchStyle.h"

#include <QPainter>

namespace tw {

VDSwitch::VDSwitch(const QString& label, bool isOn, QWidget* parent)
    : QAbstractButton(parent), progress_(isOn ? 1 : 0) {
    setCheckable(true);
    setChecked(isOn);
    setAccessibleName(label);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    followAppearance(this);
    animation_.setDuration(VDSwitchStyle::durationMs);
    animation_.setEasingCurve(VDSwitchStyle::easing());
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
    // A state set from outside, or a click with motion reduced, shows at once.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (animation_.state() == QAbstractAnimation::Running &&
            animation_.endValue().toReal() == (on ? 1 : 0))
            return;
        animation_.stop();
        progress_ = on ? 1 : 0;
        update();
    });
}

QSize VDSwitch::sizeHint() const {
    return VDSwitchStyle::size.toSize();
}

bool VDSwitch::hitButton(const QPoint& pos) const {
    return VDSwitchStyle::hitArea(rect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void VDSwitch::nextCheckState() {
    // The motion is chosen at the moment of the click.
    if (!Appearance::shared().reduceMotion()) {
        animation_.stop();
        animation_.setStartValue(progress_);
        animation_.setEndValue(isChecked() ? 0.0 : 1.0);
        animation_.start();
    }
    QAbstractButton::nextCheckState();
}

void VDSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    VDSwitchStyle::paint(painter, Appearance::of(this), rect(), progress_, vdApp(this).accent());
}

} // namespace tw
