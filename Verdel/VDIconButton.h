#pragma once

#include "Verdel/GlyphName.h"

#include <QAbstractButton>
#include <functional>

namespace tw {

// A round icon button `size` points across: the glyph at 0.58 of the size in inkMuted, on a chip circle
// while the pointer is over it. A button named `label` for assistive tools; no tooltip, and no dimming of
// its own when disabled.
class VDIconButton : public QAbstractButton {
    Q_OBJECT
public:
    VDIconButton(GlyphName glyph, const QString& label, qreal size, std::function<void()> action,
                 QWidget* parent = nullptr);

    GlyphName glyph() const { return glyph_; }
    // A button that stands for a state (mute, unmute) shows the state it leads to.
    void setGlyph(GlyphName glyph);
    qreal buttonSize() const { return size_; }
    qreal glyphSize() const { return size_ * 0.58; }
    bool hover() const { return hover_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF frame() const;

    GlyphName glyph_;
    qreal size_;
    std::function<void()> action_;
    bool hover_ = false;
};

} // namespace tw
