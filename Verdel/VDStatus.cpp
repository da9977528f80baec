/*
 * Draws a dot vertically centred at the left edge, then the status word after a fixed gap. The
 * size is fixed once in the constructor from sizeHint(), so it follows the word chosen from the
 * state and optional text given there.
 */
#include "Verdel/VDStatus.h"

#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDType.h"

#include <QPainter>
#include <QtMath>

namespace tw {

namespace {
constexpr qreal dot = 7;
constexpr qreal gap = 7;
} // namespace

VDStatus::VDStatus(Kind state, std::optional<QString> text, QWidget* parent)
    : QWidget(parent), state_(state), text_(std::move(text)) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    followAppearance(this);
}

QString VDStatus::word() const {
    if (text_)
        return *text_;
    return state_ == Kind::waiting ? QStringLiteral("Waiting") : QStringLiteral("Allowed");
}

QFont VDStatus::wordFont() const {
    QFont font = VDType(VDType::small).trackedFont();
    VDType::makeSemibold(font);
    return font;
}

QSize VDStatus::sizeHint() const {
    const QFont font = wordFont();
    // A word 40 points wide gives 7 + 7 + 40 = 54 points, rounded up. The height is the taller of
    // the 7-point dot and the font's line height.
    return QSize(qCeil(dot + gap + KitPainter::textWidth(word(), font)),
                 qCeil(std::max(dot, KitPainter::lineHeight(font))));
}

void VDStatus::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool allowed = state_ == Kind::allowed;
    QPainterPath circle;
    circle.addEllipse(QRectF(0, (height() - dot) / 2, dot, dot));
    // Waiting takes the accent of the app this widget belongs to, and allowed takes the ok colour.
    KitPainter::fill(painter, circle, (allowed ? VD::ok : vdApp(this).accent()).resolve(this));
    KitPainter::text(painter, QRectF(dot + gap, 0, width() - dot - gap, height()), word(), wordFont(),
                     (allowed ? VD::ink : VD::inkMuted).resolve(this));
}

} // namespace tw
