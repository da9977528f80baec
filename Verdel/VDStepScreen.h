#pragma once

#include "Verdel/VDApp.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace tw {

class DotField;
class KitWrappedText;
class Mark;
class VDGroup;
class VDLabel;
class VDStepList;

// The guide's two-column step screen. Left, a panel exactly 206 points wide in the identity's loud
// colour with a fixed dot field at its top-left, the step list and the mark at its bottom-left. Right, on
// paper, hanging from the top-left corner: the kicker, a title that wraps within 300 points, the
// paragraph within 310, the box of rows and the actions side by side. The identity is set for everything
// inside it.
class VDStepScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 206;
    static constexpr qreal markSize = 118;

    // Takes ownership of `rows` (the box's content) and `actions` (the buttons).
    VDStepScreen(VDApp app, const QStringList& steps, int current, const QString& kicker,
                 const QString& title, const QString& text, const QList<QWidget*>& rows,
                 const QList<QWidget*>& actions, QWidget* parent = nullptr);

    VDApp app() const { return app_; }
    QWidget* panel() const { return panel_; }
    DotField* dotField() const { return dotField_; }
    VDStepList* stepList() const { return stepList_; }
    Mark* mark() const { return mark_; }
    QWidget* column() const { return column_; }
    VDLabel* kickerLabel() const { return kicker_; }
    KitWrappedText* titleText() const { return title_; }
    KitWrappedText* paragraph() const { return paragraph_; }
    VDGroup* group() const { return group_; }
    QWidget* actions() const { return actions_; }

private:
    VDApp app_;
    QWidget* panel_;
    DotField* dotField_;
    VDStepList* stepList_;
    Mark* mark_;
    QWidget* column_;
    VDLabel* kicker_;
    KitWrappedText* title_;
    KitWrappedText* paragraph_;
    VDGroup* group_;
    QWidget* actions_;
};

} // namespace tw
