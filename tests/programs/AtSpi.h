#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace tw::programs {

// A small client of the desktop's accessibility bus (AT-SPI), which meets our programs as a screen reader
// does: it finds a control by role and name in a program's tree, presses it, and reads its text and state.
class AtSpi {
public:
    // One object of a program's tree: its connection on the accessibility bus and its path.
    struct Node {
        QString service;
        QString path;
        bool operator==(const Node&) const = default;
    };
    // States from the AT-SPI state set, by their numbers there.
    enum class State { checked = 4, enabled = 8, selected = 23, sensitive = 24, showing = 25, visible = 30 };

    explicit AtSpi(const QString& busAddress);
    ~AtSpi();

    // The root of the tree of the program with this process id, once its accessibility bridge is up.
    std::optional<Node> application(unsigned pid);

    // The first node below `from`, depth first, with this role name ("push button", "check box", "label"…)
    // and accessible name; only nodes that are showing when `showingOnly`.
    std::optional<Node> find(const Node& from, const QString& role, const QString& name,
                             bool showingOnly = true);
    // Every node below `from` with this role, depth first, showing ones only.
    std::vector<Node> all(const Node& from, const QString& role);
    std::vector<Node> children(const Node& node);
    // The program's showing window with this title.
    std::optional<Node> window(const Node& application, const QString& title);

    QString role(const Node& node);
    QString name(const Node& node);
    QString description(const Node& node);
    // The whole text of a node that has text (a label, a text field); empty otherwise.
    QString text(const Node& node);
    bool has(const Node& node, State state);
    // The current value of a node that has one (a slider); none otherwise.
    std::optional<double> value(const Node& node);
    // Sets the value, as a screen reader's value change does; false when the node takes none.
    bool setValue(const Node& node, double value);
    // The node's rectangle on the screen.
    QRect extents(const Node& node);

    // Runs the node's press (or toggle) action, as a screen reader's "activate" does; false when it has
    // none or the call failed.
    bool press(const Node& node);

    // One line per showing node below `from`, indented by depth: role, name and the main states. For a
    // failure message.
    QString dump(const Node& from);

private:
    QDBusConnection bus_;
    QString connectionName_;
    void dump(const Node& node, int depth, QString& out);
};

} // namespace tw::programs
