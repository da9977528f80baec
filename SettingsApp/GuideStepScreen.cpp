/*
 * Builds the frame shared by the middle steps: two see-through box holders, a column for rows and
 * a row for actions, handed with the guide's Back button to the kit step screen. Subclasses fill
 * them through setRows and setActions, which swap the widgets laid out in a holder. Every change
 * the link announces calls refresh, and Back and goNext both call leaving first.
 */
#include "SettingsApp/GuideStepScreen.h"

#include "Verdel/FocusRing.h"
#include "Verdel/KitText.h"

#include <QAbstractButton>
#include <QBoxLayout>

namespace tw {

namespace {

// What a holder's layout holds, in order: not every child is laid out (a focus ring above a control is a
// child too).
QList<QWidget*> laidOut(const QWidget* holder) {
    QList<QWidget*> out;
    const QLayout* layout = holder->layout();
    // A holder without a layout gives an empty list, and layout items with no widget, such as
    // spacers, are skipped.
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget())
            out << widget;
    return out;
}

// A see-through holder whose children a step replaces.
QWidget* holder(QBoxLayout::Direction direction, int spacing) {
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QBoxLayout(direction, widget);
    // Zero margins leave only the given spacing between children: 0 for the rows column, 10 for
    // the actions row.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

} // namespace

QWidget* labelledControl(const QString& label, QWidget* control) {
    auto* block = new QWidget;
    block->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(8);
    column->addWidget(new KitText(label, VDType::textStrong, VD::ink), 0, Qt::AlignLeft);
    column->addWidget(control, 0, Qt::AlignLeft);
    return block;
}

QString GuideStepScreen::kicker(OnboardingStep step) {
    // The raw value plus 1 is padded to two digits with '0', so raw value 1 gives "Step 02 · "
    // followed by its label, and raw value 9 gives "Step 10".
    return QStringLiteral("Step %1 \u00B7 %2")
        .arg(int(step) + 1, 2, 10, QLatin1Char('0'))
        .arg(QString::fromStdString(label(step)));
}

QStringList GuideStepScreen::stepLabels() {
    QStringList labels;
    // One label for each step, in the order allOnboardingSteps lists them.
    for (OnboardingStep step : allOnboardingSteps)
        labels << QString::fromStdString(label(step));
    return labels;
}

GuideStepScreen::GuideStepScreen(GuideStepContext& context, OnboardingStep step, const QString& title,
                                 const QString& text)
    : GuideStepScreen(context, step, title, text, holder(QBoxLayout::TopToBottom, 0),
                      holder(QBoxLayout::LeftToRight, 10), context.backButton()) {}

GuideStepScreen::GuideStepScreen(GuideStepContext& context, OnboardingStep step, const QString& title,
                                 const QString& text, QWidget* rows, QWidget* actions, QWidget* back)
    : VDStepScreen(VDApp::tonwell, stepLabels(), int(step), kicker(step), title, text, {rows},
                   {actions, back}),
      context_(context), link_(context.link), step_(step), rows_(rows), actions_(actions), back_(back) {
    // "Back" is the guide's own button; the step only learns that it is being left.
    if (auto* button = qobject_cast<QAbstractButton*>(back))
        connect(button, &QAbstractButton::clicked, this, [this] { leaving(); });
    // With this as the context object, the connection ends when the screen is destroyed.
    connect(&link_, &AgentLink::changed, this, [this] { refresh(); });
}

QList<QWidget*> GuideStepScreen::rows() const {
    return laidOut(rows_);
}

QList<QWidget*> GuideStepScreen::stepActions() const {
    return laidOut(actions_);
}

void GuideStepScreen::setRows(const QList<QWidget*>& rows) {
    replace(rows_, rows);
}

void GuideStepScreen::setActions(const QList<QWidget*>& actions) {
    replace(actions_, actions);
}

void GuideStepScreen::goNext() {
    // Runs before next so the step can drop pending work before the guide moves on.
    leaving();
    context_.next();
}

void GuideStepScreen::replace(QWidget* holder, const QList<QWidget*>& widgets) {
    // The holder's layout is assumed to be the QBoxLayout made by holder().
    auto* layout = static_cast<QBoxLayout*>(holder->layout());
    QList<QWidget*> old;
    // takeAt(0) until it returns null empties the layout; each item is deleted but its widget is
    // kept in old.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            old << widget;
        delete item;
    }
    for (QWidget* widget : widgets) {
        layout->addWidget(
            widget, 0, layout->direction() == QBoxLayout::LeftToRight ? Qt::AlignVCenter : Qt::Alignment());
        // At once rather than on the next turn of the event loop, so that it can take the keyboard now.
        if (holder->isVisible())
            widget->show();
    }
    // Runs while the old widgets are still shown and parented, before hiding them moves the focus
    // away.
    handOnKeyboard(old, widgets);
    for (QWidget* widget : old) {
        widget->hide();
        widget->setParent(nullptr);
        // Unparented at once so it leaves the holder now, but deleted later, since it may be the
        // sender of the event being handled.
        widget->deleteLater();
    }
}

} // namespace tw
