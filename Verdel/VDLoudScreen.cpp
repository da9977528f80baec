/*
 * Builds the full-colour screen from child widgets placed by measures() for the current size, and
 * runs its appear animation. On first show, appear() notes the dispatch clock and starts a 60 Hz
 * tick; each tick turns elapsed time into progress_ through progressAt, and applyProgress pushes
 * that into the dot field's opacity, the mark's size and a repaint of the hero overlay. relayout
 * runs at construction and on every resize to place the counter, copy column and buttons. HeroWord
 * is a transparent overlay over the whole screen that reads the screen's getters when it paints,
 * and the destructor cancels the tick so its callback cannot reach a destroyed screen.
 */
#include "Verdel/VDLoudScreen.h"

#include "Platform/Dispatch.h"
#include "Verdel/Appearance.h"
#include "Verdel/DotField.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/Mark.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDSwitchStyle.h"
#include "Verdel/VDType.h"

#include <QAbstractButton>
#include <QPainter>
#include <QShortcut>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tw {

namespace {

// The quiet second button: its title alone, in the 12-point system style and the on-loud colour at 0.8.
class QuietButton : public QAbstractButton {
public:
    // The action is optional; a click with an empty one does nothing.
    QuietButton(const QString& title, std::function<void()> action, QWidget* parent)
        : QAbstractButton(parent), action_(std::move(action)) {
        setText(title);
        setAttribute(Qt::WA_TranslucentBackground);
        vdType(this, VDType::small);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (action_)
                action_();
        });
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // Exactly the text's advance and line height, with no padding, so relayout places the
        // button by its text bounds.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Applies to the pen, giving the on-loud colour at 80 %.
        painter.setOpacity(0.8);
        painter.setFont(font());
        painter.setPen(vdApp(this).onLoud().resolve(this));
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    std::function<void()> action_;
};

} // namespace

// The hero word over everything else, cut by the screen's edges; decoration only.
class VDLoudScreen::HeroWord : public QWidget {
public:
    // Parented to the screen and given the screen's whole rect in relayout, so its coordinates
    // match the screen's.
    explicit HeroWord(VDLoudScreen* screen) : QWidget(screen), screen_(screen) {
        hideFromAccessibility(this);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Progress is 0 before the screen appears, so nothing is drawn until the animation starts.
        const double opacity = screen_->heroOpacity();
        if (opacity <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setOpacity(opacity);
        painter.setFont(screen_->heroFont());
        painter.setPen(screen_->app().onLoud().resolve(this));
        const QPointF offset = screen_->heroOffset();
        // The baseline sits below the bottom edge: at scale 1 it starts 45 points down and rises
        // to 21 at progress 1, with x at −14, so the edges cut the word.
        painter.drawText(QPointF(offset.x(), height() + offset.y()), screen_->hero());
    }

private:
    VDLoudScreen* screen_;
};

VDLoudScreen::Measures VDLoudScreen::measures(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    // Scale follows the tighter axis and never drops below 1: 1120 × 776 gives min(2, 2) = 2; 400
    // × 300 gives about 0.71, raised to 1.
    const double s = std::max(std::min(h / 388, w / 560), 1.0);
    // The copy column grows with scale only up to 1.25: at scale 2 it is 1.25 × 220 = 275 wide.
    const double c = std::min(s, 1.25) * 220;
    return {s,
            c,
            160 * s,
            74 * s,
            {{50, 20, 30, 18},
             {w - 84, 22, 62, 18},
             {62 * s, 90 * s, 0, 56 * s},
             {w - 32 * s - c / 2 - 2, 120 * s, 62 * s, 86 * s},
             {196 * s, h - 32 * s, 196 * s, 54 * s}}};
}

double VDLoudScreen::progressAt(double seconds, bool reduceMotion) {
    // Zero or negative time, including a clock read before the start, gives the resting value.
    if (seconds <= 0)
        return 0;
    // Reduced motion runs the switch's easing over 0.2 s and holds 1 from then on.
    if (reduceMotion)
        return seconds >= reducedDuration
                   ? 1
                   : VDSwitchStyle::easing().valueForProgress(seconds / reducedDuration);
    if (seconds >= springDuration())
        return 1;
    // An underdamped spring from rest at 0 towards 1.
    const double omega = 2 * std::numbers::pi / springResponse;
    const double decay = springDamping * omega;
    const double damped = omega * std::sqrt(1 - springDamping * springDamping);
    // The value is 0 with zero slope at t = 0, rises past 1 and settles back; the sine term is
    // what cancels the initial slope.
    return 1 - std::exp(-decay * seconds) *
                   (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

double VDLoudScreen::springDuration() {
    const double omega = 2 * std::numbers::pi / springResponse;
    const double envelope = 1 / std::sqrt(1 - springDamping * springDamping);
    // The envelope e^(−decay·t)/√(1−ζ²) falls to a thousandth at t = ln(1000 / 0.6) / 10.05 ≈ 7.42
    // / 10.05 ≈ 0.74 s.
    return std::log(1000 * envelope) / (springDamping * omega);
}

VDLoudScreen::VDLoudScreen(VDApp app, std::optional<QString> counter, const QString& copy,
                           const QString& button, bool arrow, const QString& hero, std::uint32_t seed,
                           std::optional<Secondary> secondary, std::function<void()> action,
                           Dispatch& dispatch, QWidget* parent)
    : QWidget(parent), app_(app), hero_(hero), seed_(seed), dispatch_(dispatch) {
    setVdApp(this, app);
    // The paint event fills the whole rect with the loud colour, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Children start from the 560 × 388 measures; relayout at the end of the constructor moves
    // them to the real size.
    const Measures m = measures(QSizeF(560, 388));
    dots_ = new DotField(app, QSizeF(560, 388), 22, seed, 0.7, 80, 2, m.calm, this);
    dots_->setObjectName(QStringLiteral("vdLoudDots"));
    if (counter) {
        counter_ = new VDLabel(*counter, VDLabel::Tone::onLoud, false, this);
        counter_->setObjectName(QStringLiteral("vdLoudCounter"));
    }
    mark_ = new Mark(app, m.markSize, this);
    mark_->setColor(app.onLoud());
    mark_->setObjectName(QStringLiteral("vdLoudMark"));
    copy_ = new KitWrappedText(copy, VDType::text, app.onLoud(), this);
    copy_->setObjectName(QStringLiteral("vdLoudCopy"));
    primary_ =
        new VDButton(button, VDButtonStyle(VDButtonStyle::Variant::onLoud, VDButtonStyle::Size::md, arrow),
                     std::move(action), this);
    primary_->setObjectName(QStringLiteral("vdLoudPrimary"));
    // Return is the default action's key, wherever the focus is in the window.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Either key clicks the primary button, which runs the action through the button's own
        // click handling.
        connect(shortcut, &QShortcut::activated, primary_, &QAbstractButton::click);
    }
    if (secondary) {
        secondary_ = new QuietButton(secondary->title, std::move(secondary->action), this);
        secondary_->setObjectName(QStringLiteral("vdLoudSecondary"));
    }
    // Created after every other child so it starts on top; relayout raises it again.
    heroWord_ = new HeroWord(this);
    relayout();
    // Applied once at progress 0, so the mark already shows at 92 % and the field and word stay
    // hidden before the first show.
    applyProgress();
}

VDLoudScreen::~VDLoudScreen() {
    // Without this, the dispatch timer could call tick on a destroyed screen.
    if (ticks_)
        ticks_->cancel();
}

double VDLoudScreen::dotFieldOpacity() const {
    return std::clamp(progress_, 0.0, 1.0);
}

double VDLoudScreen::markScale() const {
    // Not clamped: 0.92 at progress 0 and 1 at progress 1, so the spring's overshoot briefly grows
    // the mark past full size.
    return 0.92 + 0.08 * progress_;
}

double VDLoudScreen::heroOpacity() const {
    return std::clamp(progress_, 0.0, 1.0);
}

QPointF VDLoudScreen::heroOffset() const {
    const double s = measures(size()).scale;
    // At scale 1 the offset moves from (−14, 45) at progress 0 to (−14, 21) at progress 1.
    return {-14 * s, 45 * s - 24 * s * progress_};
}

QFont VDLoudScreen::heroFont() const {
    const double s = measures(size()).scale;
    QFont font = VDType(VDType::hero).font();
    // Rounded to whole pixels; the letter spacing scales with it, −9.6 at scale 1.
    font.setPixelSize(int(std::lround(160 * s)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, -9.6 * s);
    return font;
}

void VDLoudScreen::appear() {
    // Runs once per screen: hiding and showing again does not replay the animation.
    if (appeared_)
        return;
    appeared_ = true;
    // The preference is read once here, so a change during the animation does not switch curves.
    reduceMotion_ = Appearance::shared().reduceMotion();
    start_ = dispatch_.now();
    ticks_ = dispatch_.every(1.0 / 60, 0, [this] { tick(); });
}

void VDLoudScreen::tick() {
    const double elapsed = dispatch_.now() - start_;
    progress_ = progressAt(elapsed, reduceMotion_);
    // The last tick forces exactly 1, removing the spring's remaining sub-thousandth error, then
    // stops and drops the timer handle.
    if (elapsed >= (reduceMotion_ ? reducedDuration : springDuration())) {
        progress_ = 1;
        ticks_->cancel();
        ticks_.reset();
    }
    applyProgress();
}

void VDLoudScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    appear();
}

void VDLoudScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
    applyProgress();
}

void VDLoudScreen::relayout() {
    const double w = width();
    const double h = height();
    const Measures m = measures(size());
    const double s = m.scale;
    dots_->setFieldSize(QSizeF(w, h));
    dots_->setCalm(m.calm);
    dots_->move(0, 0);
    if (counter_) {
        const QSize label = counter_->sizeHint();
        // Right-aligned 20 points from the right edge and 14 from the top, at its own preferred
        // size.
        counter_->setGeometry(int(std::lround(w - 20 - label.width())), 14, label.width(), label.height());
    }
    // The copy column hangs from (w - 32s - c, 60s), c wide.
    const int columnX = int(std::lround(w - 32 * s - m.column));
    const int columnWidth = int(std::lround(m.column));
    int y = int(std::lround(60 * s));
    // The copy's height comes from the wrapped text at the column's width; the buttons follow it
    // with 16-point gaps.
    copy_->setGeometry(columnX, y, columnWidth, copy_->heightForWidth(columnWidth));
    y += copy_->height() + 16;
    const QSize primary = primary_->sizeHint();
    // The primary button never gets wider than the column.
    primary_->setGeometry(columnX, y, std::min(primary.width(), columnWidth), primary.height());
    y += primary.height() + 16;
    if (secondary_)
        secondary_->setGeometry(QRect(QPoint(columnX, y), secondary_->sizeHint()));
    // The overlay tracks the whole rect and is raised after the children have been placed, so the
    // hero word draws over them.
    heroWord_->setGeometry(rect());
    heroWord_->raise();
}

void VDLoudScreen::applyProgress() {
    const Measures m = measures(size());
    dots_->setOpacity(dotFieldOpacity());
    // The mark's scaled size is re-applied on every tick and resize.
    mark_->setMarkSize(m.markSize * markScale());
    // Scaled from its top-leading corner: the place stays, the size follows.
    mark_->move(int(std::lround(24 * m.scale)), int(std::lround(52 * m.scale)));
    heroWord_->update();
}

void VDLoudScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), app_.loud().resolve(this));
}

} // namespace tw
