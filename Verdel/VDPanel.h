#pragma once

#include "Verdel/VDApp.h"

#include <QList>
#include <QWidget>

class QBoxLayout;

namespace tw {

class KitText;

// The panel container: its content stacked from the top with no spacing, 8 points of padding, exactly
// `width` wide, on a surface-coloured rounded rectangle (radius 22) with a lineStrong ring. Content
// that does not ask for width stays at the leading edge; content that can grow fills the 8-point inset.
class VDPanel : public QWidget {
    Q_OBJECT
public:
    explicit VDPanel(qreal width, const QList<QWidget*>& content = {}, QWidget* parent = nullptr);

    qreal panelWidth() const { return width_; }
    void add(QWidget* content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal width_;
    QBoxLayout* layout_;
};

// A panel's header: the identity's 18-point mark (hidden from assistive tools), its display name, and
// the accessory at the trailing edge; padding 8 left and right, 4 on top, 6 below.
class VDPanelHeader : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `accessory`, which may be null.
    VDPanelHeader(VDApp app, QWidget* accessory, QWidget* parent = nullptr);

    VDApp app() const { return app_; }
    QWidget* accessory() const { return accessory_; }
    KitText* nameText() const { return name_; }
    // Where the mark is drawn.
    QRectF markRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VDApp app_;
    KitText* name_;
    QWidget* accessory_;
};

// An 11-point band with a hairline of `line` inset 8 points on both sides.
class VDPanelSeparator : public QWidget {
    Q_OBJECT
public:
    explicit VDPanelSeparator(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tw
