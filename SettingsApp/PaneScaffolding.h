#pragma once

#include "SettingsApp/AgentLink.h"
#include "Shared/Settings.h"
#include "Verdel/VDBinding.h"

#include <QWidget>

class QVBoxLayout;

namespace tw {

class VDLabel;

// The root of every pane's body: its rows stacked top to bottom, leading-aligned, 12 points apart, 8
// points below the top. A pane changes its rows under a KeyboardHold on the stack, which keeps the keyboard
// in the pane.
class PaneStack : public QWidget {
    Q_OBJECT
public:
    explicit PaneStack(QWidget* parent = nullptr);
    // Appends a row; the stack takes ownership. Rows added straight to `stack()` get no gap.
    void add(QWidget* row);
    // Puts `row` where `old` stands, handing it the keyboard that a control of `old` had. `old` is deleted
    // once the event being handled is done, since it may hold the control that caused the change.
    void replace(QWidget* old, QWidget* row);
    QVBoxLayout* stack() const { return layout_; }

    static constexpr int spacing = 12;
    static constexpr int topPadding = 8;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QVBoxLayout* layout_;
    QWidget* last_ = nullptr;
};

// The caption between groups of rows: a muted, not small VDLabel, 16 points in from the leading edge and
// 4 below the row above; it pulls the group below 4 points up towards itself.
class GroupLabel : public QWidget {
    Q_OBJECT
public:
    explicit GroupLabel(const QString& text, QWidget* parent = nullptr);
    VDLabel* label() const { return label_; }

    static constexpr int leadingPadding = 16;
    static constexpr int topPadding = 4;
    static constexpr int bottomPadding = -4;

private:
    VDLabel* label_;
};

// What follows every write of a setting from a window: the redraw counter + 1, then a re-read of the
// link. The write before it goes through the settings model, which sends "reload" to the agent.
void finishWrite(AgentLink& link);

// A two-way binding to one property of the settings model. Reading asks the shared store each time (no
// copy); writing sets the property (which sends "reload"), then finishes the write on the link.
template <typename Value, typename Argument>
VDBinding<Value> setting(AgentLink& link, Value (Settings::*getter)() const,
                         void (Settings::*setter)(Argument)) {
    AgentLink* l = &link;
    return {[l, getter] { return (l->settings().*getter)(); },
            [l, setter](const Value& value) {
                (l->settings().*setter)(value);
                finishWrite(*l);
            }};
}

} // namespace tw
