#pragma once

#include "Verdel/KitAccessible.h"

#include <QStringList>
#include <QWidget>

namespace tw {

// The guide's steps, one line each, 10 points apart: a marker (a large dot for the current step, a small
// dot for one passed, a ring for one ahead) and "NN LABEL", larger and tracked wider for the current
// step. On a loud ground every line takes the identity's on-loud colour; elsewhere the current line is
// ink and the others muted. Each line is one element for assistive tools.
class VDStepList : public QWidget {
    Q_OBJECT
public:
    VDStepList(const QStringList& steps, int current, bool onLoud, QWidget* parent = nullptr);

    QStringList steps() const { return steps_; }
    int current() const { return current_; }
    bool onLoud() const { return onLoud_; }

    // "01 WELCOME"
    static QString lineText(int index, const QString& label);
    // "Step 2 of 5, Headphones", with ", current" or ", done" after it where that applies.
    static QString accessibleText(int index, int count, int current, const QString& label);

private:
    QStringList steps_;
    int current_;
    bool onLoud_;
};

} // namespace tw
