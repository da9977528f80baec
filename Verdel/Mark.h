#pragma once

#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"

#include <QWidget>

namespace tw {

// An identity's mark filled in a kit colour (`VD.ink` unless set), centred in a size x size frame;
// one accessible element named after the identity.
class Mark : public QWidget {
    Q_OBJECT
public:
    Mark(VDApp app, qreal size, QWidget* parent = nullptr);

    VDApp app() const { return app_; }
    qreal markSize() const { return size_; }

    void setApp(VDApp app);
    void setMarkSize(qreal size);
    void setColor(const VDColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VDApp app_;
    qreal size_;
    VDColor color_ = VD::ink;
};

} // namespace tw
