#pragma once

#include "Verdel/KitAccessible.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace tw {

// A status at the end of a row: a 7-point dot, then 7 points on, a short word in 12-point semibold.
// Waiting: the identity's accent dot and a muted word; allowed: the `ok` dot and an ink word. Always its
// ideal size; assistive tools read the word.
class VDStatus : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    enum class Kind { waiting, allowed };

    VDStatus(Kind state, std::optional<QString> text, QWidget* parent = nullptr);

    Kind state() const { return state_; }
    // The word shown: the text given (even empty), else "Waiting" or "Allowed".
    QString word() const;
    QFont wordFont() const;

    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleLabel() const override { return word(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind state_;
    std::optional<QString> text_;
};

} // namespace tw
