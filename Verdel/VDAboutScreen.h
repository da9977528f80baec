#pragma once

#include "Verdel/VDApp.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace tw {

class Dispatch;
class VDLabel;

// The kit's about screen: an identity's mark on its construction grid, its name and version, a short
// description, up to two buttons and a footer with a credit line and an ownership notice. Laid out in a
// 460 x 380 frame centred on paper that fills whatever it is given.
class VDAboutScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize frameSize{460, 380};
    // The footer's texts: configuration of the kit, the same for every identity.
    static const QString creditLine;
    static const QString ownerName;

    // `checkForUpdates`, when given, adds the "Check for Updates" button; `website`, when given, the
    // button that opens it with the user's default handler. `dispatch` tells the date for the year.
    VDAboutScreen(VDApp app, const QString& version, const QString& blurb,
                  std::function<void()> checkForUpdates, std::optional<QUrl> website,
                  const Dispatch& dispatch, QWidget* parent = nullptr);

    VDApp app() const { return app_; }
    // "© <year> <owner>", the year as of the last time the screen was shown (or built).
    QString ownershipNotice() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateYear();

    VDApp app_;
    const Dispatch& dispatch_;
    VDLabel* notice_ = nullptr;
};

} // namespace tw
