/*
 * Draws the disc widget. Its fixed size comes from diameter, and each paint centres a
 * diameter-wide square in the widget and hands it to KitPainter::disc with the app's accent and
 * on-accent colours. The setters store the new value and ask for a repaint.
 */
#include "Verdel/VDDisc.h"

#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"

#include <QPainter>

namespace tw {

VDDisc::VDDisc(GlyphName glyph, bool small, bool on, QWidget* parent)
    : QWidget(parent), glyph_(glyph), small_(small), on_(on) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(int(diameter()), int(diameter()));
    followAppearance(this);
}

void VDDisc::setGlyph(GlyphName glyph) {
    glyph_ = glyph;
    update();
}

void VDDisc::setOn(bool on) {
    on_ = on;
    update();
}

void VDDisc::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Inside a disabled row the disc dims with the row's texts.
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    const VDApp app = vdApp(this);
    // The frame is centred on the widget's rectangle, so the disc stays centred at the widget's
    // middle.
    const QRectF frame(QRectF(rect()).center() - QPointF(diameter() / 2, diameter() / 2),
                       QSizeF(diameter(), diameter()));
    KitPainter::disc(painter, Appearance::of(this), frame, glyph_, glyphSize(), on_, app.accent(),
                     app.onAccent());
}

} // namespace tw
