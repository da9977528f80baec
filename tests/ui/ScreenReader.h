#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

namespace tw::test {

// Qt's accessibility switched on, as a screen reader's bridge switches it on, and every event Qt then
// sends heard as the screen reader would hear it: what happened, and the role and name of the element it
// happened to, read when it arrives. Under the offscreen platform nothing else switches it on, and while
// it is off Qt sends no event at all. One at a time.
class ScreenReader {
public:
    struct Heard {
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;
        // The widget the element belongs to (for a part drawn inside a widget, that widget); null once
        // it has gone.
        QPointer<QObject> object;
    };

    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    const QList<Heard>& heard() const { return heard_; }
    void clear() { heard_.clear(); }
    // The names announced as changed, in order, of elements of `object` (any when null).
    std::vector<std::string> namesChanged(const QObject* object = nullptr) const;

private:
    static void hear(QAccessibleEvent* event);

    QList<Heard> heard_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

} // namespace tw::test
