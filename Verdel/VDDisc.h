#pragma once

#include "Verdel/GlyphName.h"

#include <QWidget>

namespace tw {

// A glyph in a round disc: 22 points across with a 12-point glyph when small, 28 with 15 otherwise.
// On, it is filled with the identity's accent and the glyph drawn on it; off, a lineStrong ring around
// an ink glyph. Assistive tools skip it.
class VDDisc : public QWidget {
    Q_OBJECT
public:
    VDDisc(GlyphName glyph, bool small, bool on, QWidget* parent = nullptr);

    GlyphName glyph() const { return glyph_; }
    bool small() const { return small_; }
    bool on() const { return on_; }
    void setGlyph(GlyphName glyph);
    void setOn(bool on);

    qreal diameter() const { return small_ ? 22 : 28; }
    qreal glyphSize() const { return small_ ? 12 : 15; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GlyphName glyph_;
    bool small_;
    bool on_;
};

} // namespace tw
