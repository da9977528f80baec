#include "Verdel/VDSwitch.h"

#include "Verdel/FocusRing.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDSwitchStyle.h"

#include <QPainter>
#include <QPixmapCache>
#include <cmath>

namespace tw {

VDSwitch::VDSwitch(const QString& label, bool isOn, QWidget* parent)
    : QAbstractButton(parent), progress_(isOn ? 1 : 0) {
    installKitAccessibility();
    setCheckable(true);
    setChecked(isOn);
    setAccessibleName(label);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    followAppearance(this);
    new FocusRing(this, FocusRing::Placement::outside, [this] { return VDSwitchStyle::hitArea(rect()); });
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

bool VDSwitch::accessiblePress() {
    click();
    return true;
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
    const AppearanceName appearance = Appearance::of(this);
    const VDColor accent = vdApp(this).accent();
    const auto draw = [&](QPainter& target) {
        if (!isEnabled())
            target.setOpacity(KitPainter::disabledOpacity);
        VDSwitchStyle::paint(target, appearance, rect(), progress_, accent);
    };
    // A page shows many switches at rest, all alike: their antialiased paths are drawn once per look and
    // scale, then copied. Moving knobs, and transforms that a copy would not land on whole pixels, draw.
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    const bool atRest = progress_ == 0 || progress_ == 1;
    const auto whole = [](qreal value) { return value == std::round(value); };
    const bool aligned = device.type() <= QTransform::TxScale && scale > 0 && scale == device.m22() &&
                         whole(device.dx()) && whole(device.dy()) && whole(scale * width()) &&
                         whole(scale * height());
    if (!atRest || !aligned) {
        draw(painter);
        return;
    }
    // Formatted in one pass: every switch of a page builds its key at every paint.
    const QString key = QString::asprintf("tw-switch:%d:%u:%d:%d:%g:%dx%d", int(appearance),
                                          accent.resolve(appearance).rgba(), int(progress_), int(isEnabled()),
                                          scale, width(), height());
    QPixmap copy;
    if (!QPixmapCache::find(key, &copy)) {
        copy = QPixmap((QSizeF(size()) * scale).toSize());
        copy.setDevicePixelRatio(scale);
        copy.fill(Qt::transparent);
        QPainter offscreen(&copy);
        draw(offscreen);
        offscreen.end();
        QPixmapCache::insert(key, copy);
    }
    painter.drawPixmap(0, 0, copy);
}

} // namespace tw
