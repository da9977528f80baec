#include "Verdel/VDStepScreen.h"

#include "Verdel/DotField.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/Mark.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDStepList.h"

#include <QBoxLayout>
#include <QPainter>

namespace tw {

namespace {

// A widget filled with one kit colour.
class Ground : public QWidget {
public:
    explicit Ground(const VDColor& colour) : colour_(colour) { followAppearance(this); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_.resolve(this)); }

private:
    VDColor colour_;
};

// The mark on the panel is decoration: the step list and the window already say whose guide it is.
class PanelMark : public Mark {
public:
    PanelMark(VDApp app, qreal size) : Mark(app, size) {
        setColor(app.onLoud());
        hideFromAccessibility(this);
    }
};

// The loud panel. Its layers sit at fixed places from its corners, so it places them itself: a layout
// cannot shift the mark off its padded place.
class Panel : public Ground {
public:
    Panel(VDApp app, QWidget* field, QWidget* steps, QWidget* mark)
        : Ground(app.loud()), field_(field), steps_(steps), mark_(mark) {
        setFixedWidth(VDStepScreen::panelWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        for (QWidget* layer : {field, steps, mark})
            layer->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        Ground::resizeEvent(event);
        field_->move(0, 0);
        steps_->move(16, 56);
        // 16 points in from the leading and bottom edges, then 14 left and 10 down.
        mark_->move(16 - 14, height() - 16 - mark_->height() + 10);
    }

private:
    QWidget* field_;
    QWidget* steps_;
    QWidget* mark_;
};

} // namespace

VDStepScreen::VDStepScreen(VDApp app, const QStringList& steps, int current, const QString& kicker,
                           const QString& title, const QString& text, const QList<QWidget*>& rows,
                           const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent), app_(app) {
    installKitAccessibility();
    setVdApp(this, app);
    auto* screen = new QHBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);

    dotField_ = new DotField(app, QSizeF(panelWidth, 388), 20, 8, 0.72, 50, 2,
                             {{50, 20, 30, 18}, {66, 116, 30, 72}, {50, 330, 0, 70}});
    stepList_ = new VDStepList(steps, current, true);
    mark_ = new PanelMark(app, markSize);
    panel_ = new Panel(app, dotField_, stepList_, mark_);
    screen->addWidget(panel_);

    column_ = new Ground(VD::paper);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(28, 44, 26, 20);
    stack->setSpacing(10);
    kicker_ = new VDLabel(kicker, VDLabel::Tone::muted, false);
    stack->addWidget(kicker_, 0, Qt::AlignLeft);
    title_ = new KitWrappedText(title, VDType::title2, VD::ink);
    title_->setMaximumWidth(300);
    stack->addWidget(title_, 0, Qt::AlignLeft);
    paragraph_ = new KitWrappedText(text, VDType::text, VD::inkMuted);
    paragraph_->setMaximumWidth(310);
    stack->addWidget(paragraph_, 0, Qt::AlignLeft);

    auto* box = new QWidget;
    auto* boxPadding = new QVBoxLayout(box);
    boxPadding->setContentsMargins(0, 8, 0, 0);
    group_ = new VDGroup(rows);
    boxPadding->addWidget(group_);
    stack->addWidget(box);

    actions_ = new QWidget;
    auto* buttons = new QHBoxLayout(actions_);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(10);
    for (QWidget* action : actions)
        buttons->addWidget(action, 0, Qt::AlignVCenter);
    buttons->addStretch();
    stack->addWidget(actions_);
    // The content hangs from the top; the paper fills the rest.
    stack->addStretch(1);
    screen->addWidget(column_, 1);
}

} // namespace tw
