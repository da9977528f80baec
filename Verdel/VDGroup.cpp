#include "Verdel/VDGroup.h"

#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"

#include <QChildEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace tw {

namespace {

// Qt paints children after their parent, so the border that must lie over the rows is a transparent
// sibling above them that lets every click through.
class GroupBorder : public QWidget {
public:
    explicit GroupBorder(QWidget* group) : QWidget(group) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        KitPainter::ringRounded(painter, QRectF(rect()), VDGroup::radius, CornerStyle::continuous,
                                VD::line.resolve(this));
    }
};

// Content that paints nothing where the border lies: rows, whose own children stay inside their
// padding, and rules, which the box draws. Their subclasses may paint anywhere.
bool keepsEdgesClear(const QWidget* widget) {
    const QMetaObject* type = widget->metaObject();
    return type == &VDRowContent::staticMetaObject || type == &VDRow::staticMetaObject ||
           type == &VDSwitchRow::staticMetaObject || type == &VDRule::staticMetaObject;
}

} // namespace

VDGroup::VDGroup(const QList<QWidget*>& content, QWidget* parent) : QWidget(parent), content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* child : content_) {
        column->addWidget(child);
        // The box draws its rules: a page holds many, and each shown widget costs a repaint request, an
        // accessibility update and a paint of its own. Hidden, a rule keeps its place.
        if (auto* rule = qobject_cast<VDRule*>(child)) {
            QSizePolicy policy = rule->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            rule->setSizePolicy(policy);
            rule->hide();
        }
    }
    // Plain rows keep their sides and ends clear, so the box can draw its border under them; only
    // content that may paint there needs the border as a widget above it.
    if (!std::all_of(content_.begin(), content_.end(), keepsEdgesClear))
        raiseBorder();
    watchChildren_ = true;
    followAppearance(this);
}

void VDGroup::raiseBorder() {
    if (!border_) {
        const bool watching = std::exchange(watchChildren_, false);
        border_ = new GroupBorder(this);
        watchChildren_ = watching;
        border_->setGeometry(rect());
        border_->show();
    }
    border_->raise();
    update();
}

QPainterPath VDGroup::outlineFor(const QWidget* widget) {
    for (const QWidget* box = widget; box; box = box->isWindow() ? nullptr : box->parentWidget())
        if (const auto* group = qobject_cast<const VDGroup*>(box)) {
            const QPoint offset = widget->mapFrom(group, QPoint(0, 0));
            return KitPainter::roundedRect(QRectF(group->rect()).translated(offset), radius,
                                           CornerStyle::continuous);
        }
    return {};
}

void VDGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    KitPainter::fillRounded(painter, QRectF(rect()), radius, CornerStyle::continuous,
                            VD::surface.resolve(this));
    painter.setRenderHints(QPainter::RenderHints());
    for (QWidget* child : content_)
        if (const auto* rule = qobject_cast<const VDRule*>(child))
            painter.fillRect(QRectF(rule->x() + rule->inset(), rule->y(),
                                    std::max<qreal>(0, rule->width() - rule->inset()), 1),
                             VD::line.resolve(rule));
    if (!border_)
        KitPainter::ringRounded(painter, QRectF(rect()), radius, CornerStyle::continuous,
                                VD::line.resolve(this));
}

void VDGroup::resizeEvent(QResizeEvent* event) {
    if (border_)
        border_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void VDGroup::childEvent(QChildEvent* event) {
    // A child added later may paint anywhere, and would stack above the border.
    if (watchChildren_ && event->added() && event->child() != border_ && event->child()->isWidgetType())
        raiseBorder();
    QWidget::childEvent(event);
}

} // namespace tw
