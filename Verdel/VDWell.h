#pragma once

#include <QWidget>

namespace tw {

// A sunk container: its content stretched to the full width on a sunk rounded rectangle (radius 16),
// and everything, content included, clipped to that outline with smooth edges.
class VDWell : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`, which may be null.
    explicit VDWell(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    static constexpr qreal radius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
};

} // namespace tw
