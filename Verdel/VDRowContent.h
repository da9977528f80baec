#pragma once

#include "Verdel/GlyphName.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace tw {

class RowTexts;
class VDDisc;

// One row of a box: an optional 28-point disc, a title over an optional detail line, and a trailing
// view pushed to the trailing end, 12 points apart, inside 16 points of padding left and right and 6 above
// and below. The texts wrap rather than being cut and the row grows with them, never lower than
// `minHeight`; the disc and the trailing view stay vertically centred. The row draws its texts itself: a
// page holds many rows, and each widget costs to build, show, paint and tear down.
class VDRowContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;
    static constexpr int sidePadding = 16;
    static constexpr int verticalPadding = 6;

    // Takes ownership of `trailing`, which may be null. An empty detail draws no line, as an absent one.
    VDRowContent(std::optional<GlyphName> glyph, const QString& title, const std::optional<QString>& detail,
                 qreal minHeight, QWidget* trailing, QWidget* parent = nullptr);

    std::optional<GlyphName> glyph() const { return glyph_; }
    qreal minHeight() const { return minHeight_; }

    VDDisc* disc() const { return disc_; }
    QString title() const;
    // The detail line; none when the detail was absent or empty.
    std::optional<QString> detail() const;
    // Shows another detail line; an empty one takes the line away.
    void setDetail(const QString& detail);
    // Where the texts lie in the row; the detail's rect is null when there is none.
    QRect titleRect() const;
    QRect detailRect() const;
    QWidget* trailing() const { return trailing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<GlyphName> glyph_;
    qreal minHeight_;
    VDDisc* disc_ = nullptr;
    // Owned by the row's layout.
    RowTexts* texts_;
    QWidget* trailing_;
};

} // namespace tw
