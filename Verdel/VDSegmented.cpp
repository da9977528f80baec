/*
 * A segmented chooser. The titles are measured once into `widths_`, which set the widget's fixed
 * size and every segment rectangle. Choices go through `chooser_`, and `isChosen` reads them back
 * for painting, keys and accessibility. A mouse click chooses only when it is pressed and released
 * on the same segment, and the arrow keys step from the first chosen segment. A factory, installed
 * once, serves the control to assistive tools as a group whose children are per-segment
 * radio-button parts, registered lazily and deleted with the group.
 */
#include "Verdel/VDSegmented.h"

#include "Verdel/Appearance.h"
#include "Verdel/FocusRing.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDType.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace tw {

namespace {

// One segment as a radio button of the group; pressing it chooses the segment.
class SegmentAccessible : public KitAccessiblePart {
public:
    SegmentAccessible(VDSegmented* control, int index) : KitAccessiblePart(control, index) {}

    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    // Only a valid part asks the control whether it is chosen; otherwise the base state is
    // returned unchanged.
    QAccessible::State state() const override {
        QAccessible::State s = KitAccessiblePart::state();
        if (!isValid())
            return s;
        s.checkable = true;
        s.checked = control()->isChosen(index());
        return s;
    }
    // Only the action interface is offered; every other interface type gets null.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(&actions_)
                                                    : nullptr;
    }

    class Actions : public QAccessibleActionInterface {
    public:
        explicit Actions(SegmentAccessible* owner) : owner_(owner) {}
        QStringList actionNames() const override { return {pressAction()}; }
        QStringList keyBindingsForAction(const QString&) const override { return {}; }
        void doAction(const QString& name) override {
            if (name == pressAction() && owner_->isValid() && owner_->control()->isEnabled())
                owner_->control()->choose(owner_->index());
        }

    private:
        SegmentAccessible* owner_;
    };

protected:
    int partCount() const override { return control()->count(); }
    QString partName() const override { return control()->title(index()); }
    // `toAlignedRect` rounds outward, so the integer rect covers the fractional segment.
    QRect partRect() const override { return control()->segmentRect(index()).toAlignedRect(); }

private:
    VDSegmented* control() const { return static_cast<VDSegmented*>(owner()); }

    Actions actions_{this};
};

// The control as a group of radio buttons, named by its label, its value the chosen title.
class SegmentedAccessible : public QAccessibleWidget {
public:
    explicit SegmentedAccessible(VDSegmented* control) : QAccessibleWidget(control, QAccessible::Grouping) {}
    // The group owns the parts it registered and deletes them by id.
    ~SegmentedAccessible() override {
        for (QAccessible::Id id : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }

    VDSegmented* control() const { return static_cast<VDSegmented*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return control()->label();
        // The value is the first chosen title; with nothing chosen, the base text is returned.
        if (t == QAccessible::Value)
            for (int i = 0; i < control()->count(); ++i)
                if (control()->isChosen(i))
                    return control()->title(i);
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return control()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= control()->count())
            return nullptr;
        // Parts are made in order up to the one asked for: asking for child 3 first registers 0 to
        // 3, so `ids_[i]` is always segment i.
        while (int(ids_.size()) <= index) {
            auto* segment = new SegmentAccessible(control(), int(ids_.size()));
            ids_.push_back(QAccessible::registerAccessibleInterface(segment));
        }
        return QAccessible::accessibleInterface(ids_[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only parts already made are searched; any other interface gives -1.
        for (size_t i = 0; i < ids_.size(); ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // `child(i)` registers each part as the walk reaches it.
        for (int i = 0; i < control()->count(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }

private:
    mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* segmentedAccessible(const QString& className, QObject* object) {
    // Other classes get null, so other factories can answer for them.
    if (className == QLatin1String("tw::VDSegmented") && object && object->isWidgetType())
        return new SegmentedAccessible(static_cast<VDSegmented*>(object));
    return nullptr;
}

} // namespace

VDSegmented::VDSegmented(const QString& label, std::vector<QString> titles, VDChoice chooser, QWidget* parent)
    : QWidget(parent), label_(label), titles_(std::move(titles)), chooser_(std::move(chooser)) {
    // The static initializer runs once per process, so the factory is installed once however many
    // controls are built.
    static const bool installed = [] {
        QAccessible::installFactory(segmentedAccessible);
        return true;
    }();
    (void)installed;
    const QFont font = segmentFont();
    for (const QString& title : titles_)
        widths_.push_back(KitPainter::textWidth(title, font) + 2 * segmentPadding);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // The size never changes after this, so titles measured here are final.
    setFixedSize(sizeHint());
    followAppearance(this);
    new FocusRing(this, FocusRing::Placement::outside,
                  [this] { return KitPainter::capsule(QRectF(QPointF(), idealSize())); });
}

QFont VDSegmented::segmentFont() {
    QFont font = VDType(VDType::small).trackedFont();
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF VDSegmented::idealSize() const {
    // The width is the track padding on both sides plus every width, with spacing only between
    // segments: widths 40, 50 and 60 give 2·trackPadding + 150 + 2·spacing. With no titles the
    // track is a square of 2·trackPadding.
    qreal width = 2 * trackPadding;
    for (size_t i = 0; i < widths_.size(); ++i)
        width += widths_[i] + (i > 0 ? spacing : 0);
    return {width, titles_.empty() ? 2 * trackPadding : height};
}

QSize VDSegmented::sizeHint() const {
    const QSizeF ideal = idealSize();
    return QSize(qCeil(ideal.width()), qCeil(ideal.height()));
}

QRectF VDSegmented::segmentRect(int index) const {
    qreal x = trackPadding;
    // A segment's x is the padding plus every earlier width and gap; every segment starts
    // `trackPadding` down.
    for (int i = 0; i < index; ++i)
        x += widths_[size_t(i)] + spacing;
    return {x, trackPadding, widths_[size_t(index)], segmentHeight};
}

void VDSegmented::choose(int index) {
    // Out-of-range indexes, such as the -1 from `segmentAt`, choose nothing.
    if (index < 0 || index >= count())
        return;
    chooser_.choose(size_t(index));
    // The choice lives in `chooser_`, and painting reads it through `isChosen`, so a repaint is
    // needed.
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, title(index));
        QAccessible::updateAccessibility(&event);
    }
}

int VDSegmented::segmentAt(QPointF point) const {
    for (int i = 0; i < count(); ++i)
        if (KitPainter::capsule(segmentRect(i)).contains(point))
            return i;
    return -1;
}

int VDSegmented::firstChosen() const {
    for (int i = 0; i < count(); ++i)
        if (isChosen(i))
            return i;
    return -1;
}

void VDSegmented::paintEvent(QPaintEvent*) {
    // No dimming when disabled: the control draws the same and only ignores input.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const AppearanceName appearance = Appearance::of(this);
    const QSizeF ideal = idealSize();
    // The track uses the unrounded ideal size, so it can fall short of the widget's rounded-up
    // size by a fraction.
    KitPainter::fill(painter, KitPainter::capsule(QRectF(QPointF(), ideal)), VD::chip.resolve(appearance));
    const QFont font = segmentFont();
    for (int i = 0; i < count(); ++i) {
        const QRectF frame = segmentRect(i);
        const bool chosen = isChosen(i);
        if (chosen) {
            KitPainter::fill(painter, KitPainter::capsule(frame), VD::segOn.resolve(appearance));
            // The outline is inset half a point on each side, so it sits within the filled
            // capsule.
            KitPainter::ring(painter, KitPainter::capsule(frame.adjusted(0.5, 0.5, -0.5, -0.5)),
                             VD::lineStrong.resolve(appearance));
        }
        KitPainter::text(painter, frame, title(i), font,
                         (chosen ? VD::ink : VD::inkMuted).resolve(appearance), Qt::AlignHCenter);
    }
}

void VDSegmented::mousePressEvent(QMouseEvent* event) {
    // A non-left press records -1, so its release can choose nothing.
    pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    event->accept();
}

void VDSegmented::mouseReleaseEvent(QMouseEvent* event) {
    // A click counts when it ends on the segment it began on.
    const int segment = segmentAt(event->position());
    if (event->button() == Qt::LeftButton && segment >= 0 && segment == pressed_)
        choose(segment);
    pressed_ = -1;
    event->accept();
}

void VDSegmented::keyPressEvent(QKeyEvent* event) {
    // With no segments there is nothing to move between, so the key goes to the base class.
    if (count() == 0)
        return QWidget::keyPressEvent(event);
    const int current = firstChosen();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // This does not wrap: with current 0 it chooses 0 again. With nothing chosen it takes the
        // last segment.
        choose(current < 0 ? count() - 1 : std::max(current - 1, 0));
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        // With 3 segments and current 2, it stays at 2; with nothing chosen it takes the first.
        choose(current < 0 ? 0 : std::min(current + 1, count() - 1));
        break;
    case Qt::Key_Space:
        // With nothing chosen yet, Space takes the first segment; otherwise it keeps the choice.
        choose(current < 0 ? 0 : current);
        break;
    default:
        // Other keys, Tab among them, keep their default handling.
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

} // namespace tw
