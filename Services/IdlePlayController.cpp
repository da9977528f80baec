/*
 * Decides what a play press does while nothing plays. handle() follows the idlePlay setting: it
 * does nothing, launches an installed player, or, under ask, shows a card; a second press while
 * the card is up plays the suggested player. The card is an IdlePlayView with a button for each
 * installed player, a Nothing button and a remember switch bound to a shared IdleChoice. A
 * borderless, non-activating FloatingPanel hosts it, fades it in and dismisses it after
 * dismissAfter. Choices, second presses and the timer all end in close(), and callbacks check a
 * LifetimeToken so none acts after the controller is gone.
 */
#include "Services/IdlePlayController.h"

#include "Core/MediaKeys/Players.h"
#include "Services/FloatingPanel.h"
#include "Services/Machine.h"
#include "Shared/Settings.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitText.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDSwitch.h"
#include "Verdel/VDWindow.h"

#include <QBoxLayout>
#include <QPainter>
#include <QtMath>
#include <cmath>
#include <optional>

namespace tw {

namespace {

constexpr qreal iconSide = 18;
constexpr qreal iconSpacing = 6;

// Only the two player actions map to a player; every other action gives none, which isInstalled()
// and choose() treat as having no player.
std::optional<ScriptablePlayer> playerOf(IdlePlayAction action) {
    switch (action) {
    case IdlePlayAction::spotify:
        return ScriptablePlayer::spotify;
    case IdlePlayAction::music:
        return ScriptablePlayer::music;
    default:
        return std::nullopt;
    }
}

bool isInstalled(IdlePlayAction action) {
    const auto player = playerOf(action);
    return player && Players::isInstalled(std::string(player->rawValue()));
}

// Spotify when it is installed; Music is not checked.
IdlePlayAction suggestedPlayer() {
    return isInstalled(IdlePlayAction::spotify) ? IdlePlayAction::spotify : IdlePlayAction::music;
}

// The workspace's icon for the player's application, when its location is
// known.
QPixmap appIcon(const Workspace& workspace, IdlePlayAction action) {
    const auto player = playerOf(action);
    if (!player)
        return {};
    const auto url = workspace.urlForApplication(std::string(player->rawValue()));
    if (!url)
        return {};
    const auto icon = workspace.iconForFile(*url);
    // A path that does not load gives a null pixmap, which AppButton draws as having no icon.
    return icon ? QPixmap(QString::fromStdString(icon->string())) : QPixmap();
}

QString title(IdlePlayAction action) {
    const std::string_view t = action.title();
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

// Seconds of a fade, none when the appearance asks for reduced motion.
double motion(double seconds) {
    return Appearance::shared().reduceMotion() ? 0 : seconds;
}

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Emits only on a real change, so the two-way link between the switch and the choice (toggled to
// setRemember, rememberChanged to setOn) stops after one round instead of looping.
void IdleChoice::setRemember(bool remember) {
    if (remember == remember_)
        return;
    remember_ = remember;
    emit rememberChanged(remember);
}

AppButton::AppButton(const QString& label, QPixmap icon, VDButtonStyle style, std::function<void()> action,
                     QWidget* parent)
    : VDButton(label, style, std::move(action), parent), icon_(std::move(icon)) {}

// Widened by 18 + 6 = 24 pixels only when there is an icon; otherwise it measures like a plain
// VDButton.
QSize AppButton::sizeHint() const {
    QSize size = VDButton::sizeHint();
    if (!icon_.isNull())
        size.rwidth() += qCeil(iconSide + iconSpacing);
    return size;
}

void AppButton::paintEvent(QPaintEvent* event) {
    if (icon_.isNull()) {
        VDButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    const AppearanceName appearance = Appearance::of(this);
    const VDButtonStyle& style = buttonStyle();
    // The capsule alone; the label, icon first, is drawn here.
    style.paint(painter, appearance, vdApp(this), rect(), QString(), isDown(), true);
    const qreal left = style.leadingPadding();
    // The icon fits an 18-by-18 box centred vertically, keeping its aspect ratio: a 32×16 image
    // draws at 18×9 in the middle of the box.
    const QRectF box(left, (height() - iconSide) / 2, iconSide, iconSide);
    const QSizeF fitted = QSizeF(icon_.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF iconRect(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(iconRect, icon_, QRectF(icon_.rect()));
    const qreal textLeft = left + iconSide + iconSpacing;
    // The text box starts after the icon and gap and is clamped to zero width on a very narrow
    // button.
    KitPainter::text(
        painter,
        QRectF(textLeft, 0, std::max<qreal>(0, width() - style.trailingPadding() - textLeft), height()),
        text(), style.font(), VDButtonStyle::foreground(style.variant(), appearance, vdApp(this)));
}

IdlePlayView::IdlePlayView(IdlePlayAction suggested, std::vector<IdlePlayAction> players,
                           std::shared_ptr<IdleChoice> choice, Choose choose, const Workspace& workspace,
                           QWidget* parent)
    : QWidget(parent), suggested_(suggested), players_(std::move(players)), choice_(std::move(choice)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setVdApp(this, VDApp::tonwell);
    followAppearance(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // Never stretched: the card is its ideal size.
    column->setSizeConstraint(QLayout::SetFixedSize);

    QHBoxLayout* heading = row(10);
    heading->addWidget(new VDDisc(GlyphName::play, false, true), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(new KitText(QStringLiteral("Nothing is playing"), VDType::headline, VD::ink));
    // ▶ with the text-presentation selector.
    const QString play = QStringLiteral("\u25B6\uFE0E");
    // Any suggestion other than Spotify is named Music.
    const QString again =
        suggested_ == IdlePlayAction::spotify ? QStringLiteral("Spotify") : QStringLiteral("Music");
    auto* question = new KitText(QStringLiteral("What should ") + play + QStringLiteral(" do? Press ") +
                                     play + QStringLiteral(" again for ") + again + QStringLiteral("."),
                                 VDType::small, VD::inkMuted);
    question->setObjectName(QStringLiteral("question"));
    texts->addWidget(question);
    heading->addLayout(texts);
    heading->addStretch();
    column->addLayout(heading);

    QHBoxLayout* buttons = row(8);
    // The suggested player is the primary button; each lambda captures its own action by value.
    for (IdlePlayAction action : players_) {
        const auto variant =
            action == suggested_ ? VDButtonStyle::Variant::primary : VDButtonStyle::Variant::secondary;
        auto* button = new AppButton(title(action), appIcon(workspace, action),
                                     VDButtonStyle(variant, VDButtonStyle::Size::sm, false),
                                     [choose, action] { choose(action); });
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    buttons->addWidget(
        new VDButton(title(IdlePlayAction::nothing),
                     VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, false),
                     [choose] { choose(IdlePlayAction::nothing); }),
        0, Qt::AlignVCenter);
    buttons->addStretch();
    column->addLayout(buttons);

    QHBoxLayout* remember = row(8);
    const QString rememberText = QStringLiteral("Remember my choice");
    auto* toggle = new VDSwitch(rememberText, choice_->remember());
    connect(toggle, &QAbstractButton::toggled, choice_.get(), &IdleChoice::setRemember);
    connect(choice_.get(), &IdleChoice::rememberChanged, toggle, &VDSwitch::setOn);
    remember->addWidget(toggle, 0, Qt::AlignVCenter);
    remember->addWidget(new KitText(rememberText, VDType::small, VD::ink), 0, Qt::AlignVCenter);
    remember->addStretch();
    column->addLayout(remember);
}

void IdlePlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    KitPainter::panelBody(painter, Appearance::of(this), rect(), CornerStyle::continuous);
}

IdlePlayController::IdlePlayController(const Machine& machine, const ScreenLocator& screens)
    : machine_(machine), screens_(screens) {}

// The pending dismissal is cancelled so it cannot fire later. The live panel and any panels still
// fading out are deleted here; a guarded pointer is null for a panel that has already deleted
// itself, and deleting null does nothing.
IdlePlayController::~IdlePlayController() {
    if (dismissWork_)
        dismissWork_->cancel();
    delete panel_.data();
    for (const auto& panel : closing_)
        delete panel.data();
}

void IdlePlayController::handle() {
    const IdlePlayAction setting = machine_.settings.idlePlay();
    switch (setting) {
    case IdlePlayAction::nothing:
        return;
    case IdlePlayAction::spotify:
    case IdlePlayAction::music:
        // A player that is not installed: let the user choose something else.
        if (isInstalled(setting))
            Players::launchAndPlay(*playerOf(setting));
        else
            show();
        return;
    case IdlePlayAction::ask:
        // A first press under ask shows the card; a press while it is up takes the suggestion,
        // like the primary button.
        if (!panel_) {
            show();
            return;
        }
        const IdlePlayAction suggested = suggestedPlayer();
        // With remember on, the suggestion becomes the setting, so later presses skip the card.
        if (choice_->remember())
            machine_.settings.setIdlePlay(suggested);
        close();
        // suggestedPlayer() gives only spotify or music, so playerOf() has a value here.
        Players::launchAndPlay(*playerOf(suggested));
        return;
    }
}

void IdlePlayController::show() {
    // At most one card on screen.
    if (panel_)
        close();
    // Each card gets its own choice, so a previous card's remember switch does not carry over.
    choice_ = std::make_shared<IdleChoice>();
    std::vector<IdlePlayAction> players;
    // Only installed players get buttons; with none installed the card offers only Nothing.
    for (IdlePlayAction action : {IdlePlayAction::spotify, IdlePlayAction::music})
        if (isInstalled(action))
            players.push_back(action);

    auto* view = new IdlePlayView(
        suggestedPlayer(), std::move(players), choice_,
        [this, alive = token_.weak()](IdlePlayAction action) {
            if (LifetimeToken::alive(alive))
                choose(action);
        },
        machine_.workspace);
    // Sized first so that the panel takes the view's fixed size.
    view->adjustSize();

    FloatingPanel::Traits traits;
    traits.level = FloatingPanel::statusLevel;
    traits.collectionBehavior =
        FloatingPanel::canJoinAllSpaces | FloatingPanel::transient | FloatingPanel::fullScreenAuxiliary;
    traits.acceptsFirstMouse = true;
    auto* panel = new FloatingPanel(FloatingPanel::Style::nonactivatingBorderless, traits, view->size());
    VDWindow::host(view, panel);
    // A card that asks: a dialog without a title bar, named by its heading.
    describeWindow(panel, QAccessible::Dialog);
    panel->setAccessibleName(QStringLiteral("Nothing is playing"));

    if (const auto screen = screens_.screenWithMouse()) {
        const QRect visible = screen->visibleFrame;
        const QSize size = panel->size();
        // Centred, its top 10 points below the top of the visible area: with
        // AppKit's y growing upward its origin is (midX - width / 2, maxY - height
        // - 10).
        const QRect inVisible(int(std::floor(visible.width() / 2.0 - size.width() / 2.0)),
                              visible.height() - size.height() - topGap, size.width(), size.height());
        // After conversion the card's top sits topGap below the visible top at any height: for a
        // visible frame (0, 25, 1440, 875) and a 400×120 card, x = 520 and the Qt top = 25 +
        // topGap.
        panel->move(fromAppKit(inVisible, visible).topLeft());
    }

    // It starts transparent and comes to the front without activating, so the fade-in is what
    // appears and focus stays with the frontmost program.
    panel->setAlphaValue(0);
    panel->orderFrontRegardless();
    panel->animateAlpha(1, motion(fadeIn));
    panel_ = panel;
    // Scheduled after panel_ is set; close() cancels it, and the token check covers a timer that
    // fires after destruction.
    dismissWork_ = machine_.dispatch.after(dismissAfter, [this, alive = token_.weak()] {
        if (LifetimeToken::alive(alive))
            close();
    });
}

void IdlePlayController::close() {
    if (dismissWork_) {
        dismissWork_->cancel();
        dismissWork_.reset();
    }
    // With no card, such as after the timer has already closed it, this only cancels the timer.
    if (!panel_)
        return;
    // Gone at once, so that a press during the fade counts as a first press.
    FloatingPanel* panel = panel_;
    panel_ = nullptr;
    // Pruned before adding, so closing_ keeps only panels still fading; each deletes itself when
    // its fade ends, leaving a null pointer.
    std::erase_if(closing_, [](const QPointer<FloatingPanel>& p) { return p.isNull(); });
    closing_.emplace_back(panel);
    // Hidden and deleted only when the fade-out ends; under reduced motion that happens inside
    // this call.
    panel->animateAlpha(0, motion(fadeOut), [panel] {
        panel->orderOut();
        panel->deleteLater();
    });
}

void IdlePlayController::choose(IdlePlayAction action) {
    // With remember on even Nothing is stored, so later presses do nothing at all.
    if (choice_->remember())
        machine_.settings.setIdlePlay(action);
    close();
    // Nothing has no player, so it only closes the card.
    if (const auto player = playerOf(action))
        Players::launchAndPlay(*player);
}

} // namespace tw
