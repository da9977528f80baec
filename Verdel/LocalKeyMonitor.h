#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;

namespace tw {

// A local key-down monitor: while installed it sees every key press sent to the program's windows, before
// any of them, and swallows those its handler takes (the handler returns true). Qt first offers a key
// press to the program's shortcuts; while installed the monitor claims that offer for the keys `claims`
// accepts (every key when none is given), so that no shortcut or menu of the program takes such a key
// before the handler sees it. Keys it does not claim reach the program's shortcuts as they would without
// the monitor, and the handler sees them only when no shortcut took them.
class LocalKeyMonitor : public QObject {
public:
    explicit LocalKeyMonitor(std::function<bool(const QKeyEvent&)> handler,
                             std::function<bool(const QKeyEvent&)> claims = {});
    ~LocalKeyMonitor() override;

    void install();
    // May be called from the handler.
    void remove();
    bool installed() const { return installed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(const QKeyEvent&)> handler_;
    std::function<bool(const QKeyEvent&)> claims_;
    bool installed_ = false;
};

} // namespace tw
