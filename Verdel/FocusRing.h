#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <functional>

class QPainter;
class QWidget;

namespace tw {

class VDColor;

// Where the keyboard is, for a keyboard user: a band in the identity's accent along a kit control's outline
// while the control has the focus and the focus came from the keyboard (Tab, Backtab, a shortcut, or a key
// pressed in a control of the window), not from a click. Whether the keyboard or the pointer moved the focus
// last is kept per window: focus set by the program (a rebuilt list giving it back) keeps the way the user
// went. Lives as a child of its control.
class FocusRing : public QObject {
    Q_OBJECT
public:
    static constexpr qreal width = 3;
    static constexpr qreal opacity = 0.55;

    enum class Placement {
        // Around a small control, drawn by a clear widget above it in its parent.
        outside,
        // Inside a full-width row, which rows above and below leave no room around; the row draws it by
        // calling paint() last.
        inside,
    };
    // The outline the band follows, in the control's coordinates, read at each drawing.
    using Outline = std::function<QPainterPath()>;

    FocusRing(QWidget* control, Placement placement, Outline outline);
    ~FocusRing() override;

    // The ring of `control`, when it has one.
    static FocusRing* of(const QWidget* control);
    // A full-width row's outline: its rectangle, kept inside the rounded corners of a box it stands in.
    static QPainterPath rowOutline(const QWidget* row);

    // What the ring is drawn in, when not the identity's accent: a control on a loud ground, where the
    // accent would not show, passes the colour drawn on that ground.
    void setColor(std::function<const VDColor&()> color) { color_ = std::move(color); }

    bool isShown() const;
    // The band the ring fills, in the control's coordinates.
    QPainterPath band() const;
    // Draws the ring of an inside placement when it is shown.
    void paint(QPainter& painter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;

    void refresh();
    void dropOverlay();

    QWidget* control_;
    Placement placement_;
    Outline outline_;
    std::function<const VDColor&()> color_;
    QPointer<Overlay> overlay_;
};

} // namespace tw
