#pragma once

#include "Platform/Dispatch.h"
#include "Shared/IdlePlayAction.h"
#include "Verdel/VDButtonStyle.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace tw {

class FloatingPanel;
class ScreenLocator;
class Workspace;
struct Machine;

// The state of the card's "Remember my choice" switch: on when made, one per
// card.
class IdleChoice : public QObject {
    Q_OBJECT
public:
    bool remember() const { return remember_; }
    void setRemember(bool remember);

signals:
    void rememberChanged(bool remember);

private:
    bool remember_ = true;
};

// A kit button whose label is an application's icon, 18 x 18, and its title.
class AppButton : public VDButton {
    Q_OBJECT
public:
    AppButton(const QString& label, QPixmap icon, VDButtonStyle style, std::function<void()> action,
              QWidget* parent = nullptr);

    const QPixmap& icon() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap icon_;
};

// The card that asks what play should do: "Nothing is playing", a line naming
// the player a second press opens, a button per installed player (the suggested
// one primary), "Do Nothing", and the remember switch. It keeps its ideal size.
class IdlePlayView : public QWidget {
    Q_OBJECT
public:
    using Choose = std::function<void(IdlePlayAction)>;

    // `players` in the order shown; `workspace` gives their icons.
    IdlePlayView(IdlePlayAction suggested, std::vector<IdlePlayAction> players,
                 std::shared_ptr<IdleChoice> choice, Choose choose, const Workspace& workspace,
                 QWidget* parent = nullptr);

    IdlePlayAction suggested() const { return suggested_; }
    const std::vector<IdlePlayAction>& players() const { return players_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IdlePlayAction suggested_;
    std::vector<IdlePlayAction> players_;
    std::shared_ptr<IdleChoice> choice_;
};

// What a press of play does when no player is there to receive it: as the
// setting says, nothing, open a player and make it play, or ask with a card
// under the top of the screen that holds the mouse. The card dismisses itself
// after 10 s; a second press of play while it is up picks the suggested player.
class IdlePlayController {
public:
    static constexpr double fadeIn = 0.2;
    static constexpr double fadeOut = 0.18;
    static constexpr double dismissAfter = 10.0;
    // Between the top of the visible area and the card.
    static constexpr int topGap = 10;

    // Everything given must outlive the controller.
    IdlePlayController(const Machine& machine, const ScreenLocator& screens);
    ~IdlePlayController();
    IdlePlayController(const IdlePlayController&) = delete;
    IdlePlayController& operator=(const IdlePlayController&) = delete;

    // A press of play that found no player, on the main queue.
    void handle();

    // The card on screen, or null; a card fading out no longer counts.
    FloatingPanel* panel() const { return panel_; }
    // The switch's state for the card on screen (or the last one).
    IdleChoice* choice() const { return choice_.get(); }

private:
    void show();
    void close();
    void choose(IdlePlayAction action);

    const Machine& machine_;
    const ScreenLocator& screens_;
    QPointer<FloatingPanel> panel_;
    std::shared_ptr<IdleChoice> choice_;
    CancellableRef dismissWork_;
    // Cards still fading out, deleted with the controller.
    std::vector<QPointer<FloatingPanel>> closing_;
    LifetimeToken token_;
};

} // namespace tw
