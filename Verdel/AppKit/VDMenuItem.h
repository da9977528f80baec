#pragma once

#include <QAction>
#include <QIcon>
#include <functional>

namespace tw {

// A menu item that runs a closure when chosen. It has no key equivalent, starts unchecked and enabled,
// and holds its handler for its whole life.
class VDMenuItem : public QAction {
    Q_OBJECT
public:
    VDMenuItem(const QString& title, const QIcon& image, std::function<void()> handler,
               QObject* parent = nullptr);

    const std::function<void()>& handler() const { return handler_; }

private:
    void run();

    std::function<void()> handler_;
};

} // namespace tw
