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
// while the control has the focus and the user's last input anywhere in the program was a key (Tab,
// Backtab, an arrow, a shortcut), not a press of the pointer. Only the user's input decides: the focus moved
// by the program, or by Qt out of a control being hidden or disabled (which Qt gives a Tab reason), keeps the
// way the user went. Lives as a child of its control.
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
    class InputWatch;

    void refresh();
    void dropOverlay();
    // Where an outside ring is drawn: the nearest of the control's ancestors with room for the whole band.
    QWidget* host() const;
    // Follows the moves of the widgets between the control and the host.
    void watchAncestors(QWidget* host);

    QWidget* control_;
    Placement placement_;
    Outline outline_;
    std::function<const VDColor&()> color_;
    QPointer<Overlay> overlay_;
    // Those between the control and the host of its overlay.
    QList<QPointer<QWidget>> ancestors_;
};

// When a rebuild puts `now` in place of `old` and one of `old` has the keyboard (in its window, active or
// not), hands it on: to the control of the same object name in `now`, else to the enabled control nearest
// to its place there (the last place when there are fewer). Called before `old` is hidden, so that Qt does
// not first pass the keyboard to the window's next control, and before it goes, which would leave the
// window none.
void handOnKeyboard(const QList<QWidget*>& old, const QList<QWidget*>& now);

// Keeps the keyboard in `area` while it rebuilds, hides or disables its controls. Made before the change
// and ended after it, once the area has enabled and disabled what it shows: a control of the area that had
// the keyboard and can no longer take it hands it to the nearest that can in the area, along the order Tab
// follows (the next before the previous). Meanwhile the area's focusNextPrevChild returns at once while
// `holds` it, so that Qt does not pass the keyboard along its own chain, out of the area.
class KeyboardHold {
public:
    explicit KeyboardHold(QWidget* area);
    ~KeyboardHold();
    KeyboardHold(const KeyboardHold&) = delete;
    KeyboardHold& operator=(const KeyboardHold&) = delete;

    static bool holds(const QWidget* area);

private:
    QPointer<QWidget> area_;
    // The control that had the keyboard at the start, when in the area: Qt takes it from a control whose
    // parent it disables without asking anyone.
    QPointer<QWidget> focus_;
};

} // namespace tw
