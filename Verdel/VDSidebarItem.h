#pragma once

#include "Verdel/GlyphName.h"
#include "Verdel/KitAccessible.h"

#include <QAbstractButton>
#include <functional>

namespace tw {

class FocusRing;

// A settings window's sidebar row, 30 points high and as wide as the sidebar: the page's glyph and
// title and, when it is the page shown, a chip capsule behind them and the identity's accent dot at the
// right end. A click anywhere in the row runs `action`. A button named by its title, selected when its
// page is shown.
class VDSidebarItem : public QAbstractButton, public KitAccessibleElement {
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;
    static constexpr qreal padding = 10;
    static constexpr qreal glyphSize = 15;
    static constexpr qreal spacing = 10;
    static constexpr qreal dotSize = 6;

    VDSidebarItem(const QString& title, GlyphName glyph, bool selected, std::function<void()> action,
                  QWidget* parent = nullptr);

    QString title() const { return text(); }
    GlyphName glyph() const { return glyph_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleLabel() const override { return title(); }
    bool accessibleActs() const override { return true; }
    bool accessiblePress() override;
    std::optional<bool> accessibleSelected() const override { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QFont titleFont() const;

    GlyphName glyph_;
    bool selected_;
    std::function<void()> action_;
    FocusRing* focusRing_;
};

} // namespace tw
