/*
 * Draws the drag tile and turns a left-button press followed by a move into a drag of the agent
 * bundle's file URL. DragTileView is the top-level window that gets every mouse event and owns a
 * DragTileContent child filling it. The content ignores the mouse and only paints the surface, the
 * icon, two lines of text and a bobbing arrow. The arrow's offset is a pure function of the time
 * since the content was first shown, and a 60 Hz timer repaints it only while the content is
 * visible.
 */
#include "SettingsApp/DragTileView.h"

#include "SettingsApp/DragTileController.h"
#include "Verdel/Appearance.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDEasing.h"
#include "Verdel/VDWindow.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace tw {

DragTileView::DragTileView(const QUrl& appURL, const QIcon& icon, Dispatch& dispatch)
    : QWidget(nullptr, VDWindow::toolWindowType() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      appURL_(appURL), icon_(icon) {
    setObjectName("dragTile");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Fixed to the controller's tileSize, so the window is exactly the size the controller places.
    setFixedSize(DragTileController::tileSize.toSize());
    setCursor(Qt::OpenHandCursor);
    content_ = new DragTileContent(icon, dispatch, this);
    // Set once: the view's size is fixed, so the content never needs another geometry.
    content_->setGeometry(rect());
}

DragTileView::~DragTileView() = default;

QDrag* DragTileView::makeDrag(QPointF at) {
    // setMimeData hands the mime data to the drag, and the drag is a child of the view.
    auto* mime = new QMimeData;
    mime->setUrls({appURL_});
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = QSize(dragImageSize, dragImageSize) * ratio;
    // Requested at 56 points for this ratio, scaled to exact device pixels and tagged with the
    // ratio. At ratio 2 it is 112 × 112 pixels shown as 56 points.
    QPixmap image = icon_.pixmap(QSize(dragImageSize, dragImageSize), ratio)
                        .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    drag->setPixmap(image);
    // The image starts over the icon drawn in the tile, wherever in the tile the drag began.
    drag->setHotSpot((at - dragImageOrigin).toPoint());
    return drag;
}

void DragTileView::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms a drag; any other button disarms it.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void DragTileView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Disarmed before exec, so moves delivered during or after the drag cannot start a second one.
    pressed_ = false;
    QDrag* drag = makeDrag(event->position());
    // The drag runs an event loop of its own, in which the view may be hidden and deleted.
    QPointer<DragTileView> self(this);
    dragging_ = true;
    drag->exec(allowedActions(), Qt::CopyAction);
    // Only written back if the view survived the drag: if hide deleted it, this must not be
    // touched.
    if (self)
        dragging_ = false;
}

DragTileContent::DragTileContent(const QIcon& icon, Dispatch& dispatch, QWidget* parent)
    : QWidget(parent), icon_(icon), dispatch_(dispatch) {
    // Presses pass through the content and its labels to the view, which starts the drag.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    title_ = new KitWrappedText(tr("Not in the list? Drag me in."), VDType::textStrong, VD::ink, this);
    detail_ = new KitWrappedText(tr("Drop Tonwell onto the Accessibility list above."), VDType::caption,
                                 VD::inkMuted, this);
    for (KitWrappedText* text : {title_, detail_})
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
    followAppearance(this);
}

DragTileContent::~DragTileContent() {
    // The frame timer captures only a QPointer, but cancelling it stops the ticks altogether.
    if (frames_)
        frames_->cancel();
}

double DragTileContent::nudgeOffsetAt(double seconds) {
    // Negative times clamp to 0, and the cycle repeats every 1.4 s. way rises 0 to 1 over the
    // first 0.7 s and falls back over the next, so both 0.35 s and 1.05 s give way 0.5.
    const double cycle = std::fmod(std::max(seconds, 0.0), 2 * nudgeDuration);
    const double way = cycle < nudgeDuration ? cycle / nudgeDuration : 2 - cycle / nudgeDuration;
    // The eased progress p gives 3 - 6p: an ease from 0 to 1 moves the arrow from 3 down to 3 up.
    return nudgeDistance - 2 * nudgeDistance * standardEaseInOut().valueForProgress(way);
}

double DragTileContent::arrowOffset() const {
    // With no start (motion reduced at the first showing), the arrow rests at +3, its lowest
    // point.
    return nudgeStart_ ? nudgeOffsetAt(dispatch_.now() - *nudgeStart_) : nudgeDistance;
}

QRectF DragTileContent::iconFrame() const {
    // Vertically centred: in the 76-point tile, y is (76 - 48) / 2 = 14.
    return {padding, (height() - iconSize) / 2.0, double(iconSize), double(iconSize)};
}

QRectF DragTileContent::arrowFrame() const {
    // In the 330-point tile, x = 330 - 12 - 16 = 302 and y = 30 plus the current offset.
    return {width() - padding - arrowSize, (height() - arrowSize) / 2.0 + arrowOffset(), double(arrowSize),
            double(arrowSize)};
}

// The two lines stacked 1 point apart, centred as a block between the icon and the arrow, each as wide
// as its text up to the room there is; the second wraps when it needs to.
void DragTileContent::resizeEvent(QResizeEvent*) {
    // Example: left = 12 + 48 + 12 = 72 and room = 330 - 72 - 12 - 16 - 12 = 218 points for the
    // texts.
    const int left = int(padding) + iconSize + spacing;
    const int room = width() - left - int(padding) - arrowSize - spacing;
    const int titleWidth = std::min(room, title_->sizeHint().width());
    const int detailWidth = std::min(room, detail_->sizeHint().width());
    const int titleHeight = title_->heightForWidth(titleWidth);
    const int detailHeight = detail_->heightForWidth(detailWidth);
    // Integer division, so an odd leftover puts the block half a point higher.
    const int top = (height() - titleHeight - 1 - detailHeight) / 2;
    title_->setGeometry(left, top, titleWidth, titleHeight);
    detail_->setGeometry(left, top + titleHeight + 1, detailWidth, detailHeight);
}

void DragTileContent::showEvent(QShowEvent*) {
    // Only the first showing decides whether the arrow moves: a later change to reduce motion
    // neither starts nor stops it.
    if (!firstShown_) {
        firstShown_ = true;
        if (!Appearance::shared().reduceMotion())
            nudgeStart_ = dispatch_.now();
    }
    // Frames only while the tile is on screen; the nudge keeps its phase from the first showing.
    if (nudgeStart_ && !frames_) {
        QPointer<DragTileContent> self(this);
        // The timer captures a QPointer, so a tick after the content is deleted does nothing.
        frames_ = dispatch_.every(1.0 / 60, 0, [self] {
            if (self)
                self->update();
        });
    }
}

void DragTileContent::hideEvent(QHideEvent*) {
    // No repaints while hidden. showEvent starts a new timer and the phase carries on from
    // nudgeStart_.
    if (frames_)
        frames_->cancel();
    frames_.reset();
}

void DragTileContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppearanceName appearance = Appearance::of(this);
    const QRectF bounds = rect();
    KitPainter::fill(painter, KitPainter::roundedRect(bounds, radius, CornerStyle::continuous),
                     KitPainter::color(VD::surface, appearance));
    // The ring's path is inset half a point, with the radius reduced by the same, so it follows
    // the fill's edge from inside.
    KitPainter::ring(
        painter,
        KitPainter::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, CornerStyle::continuous),
        KitPainter::color(VD::lineStrong, appearance));
    icon_.paint(&painter, iconFrame().toRect());
    // The kit's arrow points right; a quarter turn counter-clockwise about its centre points it up.
    const QRectF arrow = arrowFrame();
    painter.save();
    painter.translate(arrow.center());
    painter.rotate(-90);
    painter.translate(-arrow.center());
    KitPainter::glyph(painter, GlyphName::arrow, arrow, KitPainter::color(VD::inkMuted, appearance));
    painter.restore();
}

} // namespace tw
