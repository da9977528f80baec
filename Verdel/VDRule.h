#pragma once

#include <QWidget>

namespace tw {

// A 1-point hairline of `line` that starts `inset` points from the leading edge and runs to the trailing
// edge.
class VDRule : public QWidget {
    Q_OBJECT
public:
    explicit VDRule(qreal inset, QWidget* parent = nullptr);

    qreal inset() const { return inset_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal inset_;
};

} // namespace tw
