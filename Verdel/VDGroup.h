#pragma once

#include <QList>
#include <QPainterPath>
#include <QWidget>

namespace tw {

// The rounded box of a settings page: its rows (and the rules the caller puts between them) stacked with
// no spacing and no padding, on `surface` with a 1-point `line` border inside a 16-point continuous
// outline drawn over the rows. Rows keep 16 points clear of the sides, so only full-width highlights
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
    QList<QWidget*> content_;
    QWidget* border_ = nullptr;
};

} // namespace tw
