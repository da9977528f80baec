#pragma once

#include <QList>
#include <QPainterPath>
#include <QWidget>

namespace tw {

// The rounded box of a settings page: its rows (and the rules the caller puts between them) stacked with
// no spacing and no padding, on `surface` with a 1-point `line` border inside a 16-point continuous
// outline that lies over the rows. Rows keep 16 points clear of the sides, so only full-width highlights
// reach the corners; whatever paints one clips it to `outlineFor` (VDRowButton does). Its height is its
// rows' height for the width it gets, so rows that wrap grow it.
class VDGroup : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the content.
    explicit VDGroup(const QList<QWidget*>& content, QWidget* parent = nullptr);

    static constexpr qreal radius = 16;

    QList<QWidget*> content() const { return content_; }

    // The outline of the box that encloses `widget`, in `widget`'s coordinates; empty when none does.
    static QPainterPath outlineFor(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    // Puts the border in a widget above the content, for content that may paint where it lies.
    void raiseBorder();

    QList<QWidget*> content_;
    QWidget* border_ = nullptr;
    // Set once the content is in: children added after it may paint anywhere.
    bool watchChildren_ = false;
};

} // namespace tw
