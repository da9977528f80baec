#pragma once

#include "Verdel/GlyphName.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace tw {

// A menu-like row: an optional 15-point glyph, the title, and an optional shortcut pushed to the right,
// 28 points high with 8 points of padding; a chip highlight while the pointer is over an enabled row.
// A button for assistive tools, named by its title; a click anywhere on it runs the action.
class VDMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    VDMenuRow(std::optional<GlyphName> glyph, const QString& title, std::optional<QString> shortcut,
              std::function<void()> action, QWidget* parent = nullptr);

    std::optional<GlyphName> glyph() const { return glyph_; }
    QString title() const { return text(); }
    std::optional<QString> shortcut() const { return shortcut_; }
    bool hover() const { return hover_; }
    // Where the title starts: after the padding, and after the glyph and 10 points when there is one.
    qreal titleLeft() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<GlyphName> glyph_;
    std::optional<QString> shortcut_;
    std::function<void()> action_;
    bool hover_ = false;
};

} // namespace tw
