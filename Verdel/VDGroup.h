#pragma once

#include <QList>
#include <QWidget>

namespace tw {

// The rounded box of a settings page: its rows (and the rules the caller puts between them) stacked with
// no spacing and no padding, on `surface` with a 1-point `line` border inside a 16-point continuous
// outline that clips everything inside it. Its height is its rows' height for the width it gets, so rows
// that wrap grow it.
class VDGroup : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the content.
    explicit VDGroup(const QList<QWidget*>& content, QWidget* parent = nullptr);

    static constexpr qreal radius = 16;

    QList<QWidget*> content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QWidget*> content_;
};

} // namespace tw
