#pragma once

#include "Verdel/GlyphName.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDType.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace tw {

class KitText;
class VDDisc;

// Text in a kit style and colour that wraps onto as many lines as the width needs (breaking inside a
// word only when the word alone is wider than a line) and is never cut; a line feed starts a new line.
// Plain text: markup characters show as themselves. Assistive tools read it as static text, and hear new
// words while it is on screen.
class WrappedText : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    WrappedText(const QString& text, VDType style, const VDColor& color, QWidget* parent = nullptr);

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleLabel() const override { return text_; }

    QString text() const { return text_; }
    void setText(const QString& text);
    // The lines the text takes at `width`.
    QStringList lines(int width) const;

    // The height all lines take at `width`.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int idealWidth() const;
    void fitHeight();

    QString text_;
    VDType style_;
    VDColor color_;
};

// The small text button used inside panel rows: a secondary, extra-small kit button without arrow.
// Its title and action can change while it stays on screen.
class RowAction : public VDButton {
    Q_OBJECT
public:
    RowAction(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

private:
    std::function<void()> action_;
};

// A line of RowActions under a row's title, 6 points apart, centred on their line. Buttons that do not fit
// side by side go on to a further line, 6 points lower, rather than being cut short; hidden ones take no
// room.
class RowActions : public QWidget {
    Q_OBJECT
public:
    explicit RowActions(const QList<RowAction*>& actions = {}, QWidget* parent = nullptr);

    static constexpr int spacing = 6;

    void addAction(RowAction* action);
    // The buttons shown, line by line, at the width the line has now.
    QList<QList<RowAction*>> lines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // As WrappedText does: a fixed height for the width of the moment, so that plain size hints above
    // make room for every line.
    void fitHeight();
};

// The chrome of one panel row: a disc, the title (one line, truncated) over an optional detail (wrapped),
// controls at the trailing end, and an optional view under the title line. At least 44 points high, on
// a chip-tinted rounded ground while highlighted; one element for assistive tools that holds its controls.
//
// A row is made once and then updated in place through its setters, so the controls inside it keep their
// own state (a pressed button, a held slider, the pointer over it) while the panel redraws.
class PanelRow : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    // Takes ownership of `trailing` (joined to the title line in order, 10 points apart; a hidden one
    // takes no room) and of `below`, which may be null.
    PanelRow(GlyphName glyph, const QString& title, const std::optional<QString>& detail, bool on,
             bool highlighted, const QList<QWidget*>& trailing = {}, QWidget* below = nullptr,
             QWidget* parent = nullptr);

    static constexpr int minimumRowHeight = 44;
    static constexpr qreal cornerRadius = 14;
    static constexpr int belowInset = 38;

    QString title() const;
    // The detail shown; none when it was absent or empty.
    std::optional<QString> detail() const;
    bool on() const;
    bool highlighted() const { return highlighted_; }
    GlyphName glyph() const;
    // The view under the title line; it shows (with its 6 points of spacing) exactly while not hidden.
    QWidget* below() const { return below_; }

    void setGlyph(GlyphName glyph);
    void setTitle(const QString& title);
    void setDetail(const std::optional<QString>& detail);
    void setOn(bool on);
    void setHighlighted(bool highlighted);
    // Joins a control to the end of the title line, after those given before; the row takes it.
    void addTrailing(QWidget* control);
    // Replaces the view under the title line; the previous one is deleted.
    void setBelow(QWidget* below);

    VDDisc* disc() const { return disc_; }
    KitText* titleText() const { return title_; }
    WrappedText* detailText() const { return detail_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleLabel() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBelowSlot();

    VDDisc* disc_;
    KitText* title_;
    WrappedText* detail_;
    QHBoxLayout* line_;
    QWidget* belowSlot_;
    QWidget* below_ = nullptr;
    bool highlighted_;
};

} // namespace tw
