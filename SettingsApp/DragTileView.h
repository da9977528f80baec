#pragma once

#include "Platform/Dispatch.h"

#include <QIcon>
#include <QPointF>
#include <QUrl>
#include <QWidget>
#include <memory>

class QDrag;

namespace tw {

class Dispatch;
class DragTileContent;
class KitWrappedText;

// The tile's window and the source of its drag: a frameless tool window that stays on top and never
// takes the focus or activates the program, so System Settings stays in front. Every press and drag on
// it reaches it, not its content; a drag carries the agent's bundle as a file, for copying only.
class DragTileView : public QWidget {
    Q_OBJECT
public:
    // Where the dragged icon sits in the tile, over the icon drawn there.
    static constexpr QPointF dragImageOrigin{12, 10};
    static constexpr int dragImageSize = 56;

    DragTileView(const QUrl& appURL, const QIcon& icon, Dispatch& dispatch);
    ~DragTileView() override;

    const QUrl& appURL() const { return appURL_; }
    DragTileContent* content() const { return content_; }

    // The drag a mouse drag at `at` starts, not yet run: the bundle's file address, and the icon at
    // 56 x 56 starting over the icon drawn in the tile.
    QDrag* makeDrag(QPointF at);
    // What a drop may do with the bundle, inside the program or outside it: copy it.
    static Qt::DropActions allowedActions() { return Qt::CopyAction; }
    // A drag started here is running.
    bool dragging() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QUrl appURL_;
    QIcon icon_;
    DragTileContent* content_ = nullptr;
    bool pressed_ = false;
    bool dragging_ = false;
};

// What the tile shows: the agent's icon, the two lines asking for the drag and an arrow pointing up
// that bobs by 3 points either way (still, 3 points down, while motion is reduced), on a rounded
// surface with a strong line around it. Drawn only: it takes no mouse events.
class DragTileContent : public QWidget {
    Q_OBJECT
public:
    static constexpr double nudgeDistance = 3;
    // One way; the arrow goes up and comes back every twice this.
    static constexpr double nudgeDuration = 0.7;
    static constexpr double radius = 16;
    static constexpr double padding = 12;
    static constexpr int iconSize = 48;
    static constexpr int arrowSize = 16;
    // Between the icon, the texts and the arrow.
    static constexpr int spacing = 12;

    DragTileContent(const QIcon& icon, Dispatch& dispatch, QWidget* parent = nullptr);
    ~DragTileContent() override;

    // The arrow's vertical offset from the centre, down positive, `seconds` into the nudge.
    static double nudgeOffsetAt(double seconds);
    // The offset now.
    double arrowOffset() const;
    // Where the arrow is drawn, in the content's coordinates.
    QRectF arrowFrame() const;
    QRectF iconFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QIcon icon_;
    Dispatch& dispatch_;
    KitWrappedText* title_ = nullptr;
    KitWrappedText* detail_ = nullptr;
    // When the content was first shown with motion, or none: the arrow stays down.
    std::optional<double> nudgeStart_;
    bool firstShown_ = false;
    CancellableRef frames_;
};

} // namespace tw
