#pragma once

#include "SettingsApp/GuideStepContext.h"
#include "SettingsApp/OnboardingStep.h"
#include "Verdel/VDStepScreen.h"

#include <QList>
#include <QPointer>

class QAbstractButton;
class QBoxLayout;

namespace tw {

// The frame the guide's three middle steps share: a kit step screen for the tonwell identity with the
// five step labels, the step marked as current, the kicker "Step 02 · Headphones" and the step's own
// actions followed by the guide's "Back". A step fills the box and the actions and replaces them when
// what they show changes; it follows the link while it is shown.
class GuideStepScreen : public VDStepScreen {
    Q_OBJECT
public:
    // "Step %02d · %@" with the step's raw value plus 1 and its label.
    static QString kicker(OnboardingStep step);
    static QStringList stepLabels();

    OnboardingStep step() const { return step_; }
    // The box's rows and the step's actions as they are now (the guide's "Back" apart).
    QList<QWidget*> rows() const;
    QList<QWidget*> stepActions() const;
    QWidget* backButton() const { return back_; }

protected:
    GuideStepScreen(GuideStepContext& context, OnboardingStep step, const QString& title,
                    const QString& text);

    // Put in place of the current rows or actions; the old ones go once the event being handled is done,
    // since one of them may have caused the change. A control that had the keyboard hands it to the new
    // control of the same object name, else to the one at its place.
    void setRows(const QList<QWidget*>& rows);
    void setActions(const QList<QWidget*>& actions);

    // Shows the link's and the settings' state again; called on every change the link announces.
    virtual void refresh() = 0;
    // The step is being left by one of its buttons or "Back" (the guide may keep the screen a moment
    // longer, while it fades out).
    virtual void leaving() {}
    // `context.next()`, announced as leaving first.
    void goNext();

    GuideStepContext& context_;
    AgentLink& link_;

private:
    GuideStepScreen(GuideStepContext& context, OnboardingStep step, const QString& title, const QString& text,
                    QWidget* rows, QWidget* actions, QWidget* back);
    static void replace(QWidget* holder, const QList<QWidget*>& widgets);

    OnboardingStep step_;
    QWidget* rows_;
    QWidget* actions_;
    QWidget* back_;
};

// A labelled kit control for a step's box: the label in 13-point semibold ink over the control, 8 apart,
// padded 16 at the sides and 10 above and below.
QWidget* labelledControl(const QString& label, QWidget* control);

} // namespace tw
