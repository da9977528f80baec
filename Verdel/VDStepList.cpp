/*
 * Builds a fixed-size column of StepLine children, one per label, each sized to its own text. Each
 * line holds a reference to the list and reads current() and onLoud() at paint time and when read
 * aloud. The lines are Qt children of the list, so they are deleted with it.
 */
#include "Verdel/VDStepList.h"

#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDType.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace tw {

namespace {

constexpr qreal markerBox = 8;
constexpr qreal markerGap = 8;

// One step: its marker and its text, read by assistive tools as one element.
class StepLine : public QWidget, public KitAccessibleElement {
public:
    // The index must lie within steps(). The current step uses the larger mono style, and every
    // other step uses monoSmall.
    StepLine(const VDStepList& list, int index)
        : list_(list), index_(index), style_(index == list.current() ? VDType::mono : VDType::monoSmall),
          text_(VDStepList::lineText(index, list.steps()[index])) {
        setAttribute(Qt::WA_TranslucentBackground);
        const QFont font = style_.trackedFont();
        // The width is 8 + 8 + the text width, rounded up. The height is the larger of 8 and the
        // font's line height.
        setFixedSize(qCeil(markerBox + markerGap + KitPainter::textWidth(text_, font)),
                     qCeil(std::max(markerBox, KitPainter::lineHeight(font))));
        followAppearance(this);
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleLabel() const override {
        return VDStepList::accessibleText(index_, int(list_.steps().size()), list_.current(),
                                          list_.steps()[index_]);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int current = list_.current();
        const VDColor& colour = list_.onLoud()      ? vdApp(this).onLoud()
                                : index_ == current ? VD::ink
                                                    : VD::inkMuted;
        const QColor c = colour.resolve(this);
        const QPointF centre(markerBox / 2, height() / 2.0);
        QPainterPath circle;
        if (index_ > current) {
            // A 6-point ring drawn 1 point wide inside its outline.
            circle.addEllipse(centre, 2.5, 2.5);
            KitPainter::ring(painter, circle, c);
        } else {
            const qreal radius = index_ == current ? 4 : 3;
            circle.addEllipse(centre, radius, radius);
            KitPainter::fill(painter, circle, c);
        }
        KitPainter::text(painter, QRectF(markerBox + markerGap, 0, width() - markerBox - markerGap, height()),
                         text_, style_.trackedFont(), c);
    }

private:
    const VDStepList& list_;
    int index_;
    VDType style_;
    QString text_;
};

} // namespace

VDStepList::VDStepList(const QStringList& steps, int current, bool onLoud, QWidget* parent)
    : QWidget(parent), steps_(steps), current_(current), onLoud_(onLoud) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The list takes exactly the combined size of its lines and spacing, and cannot be stretched.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // A negative current shows every line as ahead, and one past the end shows every line as
    // passed.
    for (int i = 0; i < steps_.size(); ++i)
        column->addWidget(new StepLine(*this, i), 0, Qt::AlignLeft | Qt::AlignVCenter);
}

QString VDStepList::lineText(int index, const QString& label) {
    // Index 4 with "Headphones" gives "05 HEADPHONES". From index 99 onward the number has three
    // digits.
    return (QStringLiteral("%1 ").arg(index + 1, 2, 10, QLatin1Char('0')) + label).toUpper();
}

QString VDStepList::accessibleText(int index, int count, int current, const QString& label) {
    const QString suffix = index == current  ? QStringLiteral(", current")
                           : index < current ? QStringLiteral(", done")
                                             : QString();
    // Index 1 of 5 with current 1 reads "Step 2 of 5, Headphones, current". Only the fixed part
    // goes through translation.
    return QCoreApplication::translate("VDStepList", "Step %1 of %2, ").arg(index + 1).arg(count) + label +
           suffix;
}

} // namespace tw
