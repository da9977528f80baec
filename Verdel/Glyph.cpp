/*
 * Draws a kit glyph both as a fixed-size widget and through a static painter helper, and keeps it
 * out of the accessibility tree. The constructor registers, once per process, an accessibility
 * factory that gives each tw::Glyph an interface marked invisible. Painting resolves the kit
 * colour against the widget and repaints on every appearance change.
 */
#include "Verdel/Glyph.h"

#include "Verdel/Appearance.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QtMath>

namespace tw {

namespace {

// Reports the glyph as invisible, which assistive tools skip.
class HiddenGlyphAccessible : public QAccessibleWidget {
public:
    explicit HiddenGlyphAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// Qt passes each installed factory a class name; returning null for any other class leaves that
// widget to its usual interface.
QAccessibleInterface* glyphAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tw::Glyph") && object && object->isWidgetType())
        return new HiddenGlyphAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

Glyph::Glyph(GlyphName name, qreal size, QWidget* parent) : QWidget(parent), name_(name), size_(size) {
    // The function-local static installs the factory when the first Glyph is built and never
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(glyphAccessible);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounds up, so a 13.2-unit glyph gets a 14 x 14 widget.
    setFixedSize(sizeHint());
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void Glyph::setName(GlyphName name) {
    name_ = name;
    update();
}

void Glyph::setGlyphSize(qreal size) {
    size_ = size;
    setFixedSize(sizeHint());
    update();
}

void Glyph::setColor(const VDColor& color) {
    color_ = color;
    update();
}

QSize Glyph::sizeHint() const {
    return QSize(qCeil(size_), qCeil(size_));
}

void Glyph::paint(QPainter& painter, GlyphName name, qreal size, const QRectF& bounds, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(bounds.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    // The stroke grows with the glyph: 1.6 px at size 24, 1 px at size 15.
    QPen pen(color, 1.6 * size / 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(GlyphShape{name}.path(frame));
    painter.restore();
}

void Glyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, name_, size_, QRectF(rect()), color_.resolve(this));
}

} // namespace tw
