#include "Verdel/VDAboutScreen.h"

#include "Platform/Dispatch.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitText.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/MarkConstruction.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDType.h"
#include "Verdel/VDWell.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace tw {

const QString VDAboutScreen::creditLine = QStringLiteral("Drawn with Verdel");
const QString VDAboutScreen::ownerName = QStringLiteral("Marbleford");

namespace {

// Lines up a smaller text's baseline with a larger one's when both are aligned to the top of a row.
int baselineOffset(const QFont& larger, const QFont& smaller) {
    return qRound(QFontMetricsF(larger).ascent() - QFontMetricsF(smaller).ascent());
}

} // namespace

VDAboutScreen::VDAboutScreen(VDApp app, const QString& version, const QString& blurb,
                             std::function<void()> checkForUpdates, std::optional<QUrl> website,
                             const Dispatch& dispatch, QWidget* parent)
    : QWidget(parent), app_(app), dispatch_(dispatch) {
    setVdApp(this, app);
    setAttribute(Qt::WA_OpaquePaintEvent);
    followAppearance(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("vdAboutFrame"));
    frame->setFixedWidth(frameSize.width());
    outer->addWidget(frame, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The mark on its grid, in a well.
    auto* markBox = new QVBoxLayout;
    markBox->setContentsMargins(24, 40, 24, 0);
    auto* construction = new MarkConstruction(app);
    construction->setFixedHeight(116);
    auto* well = new VDWell(construction);
    well->setObjectName(QStringLiteral("vdAboutMarkWell"));
    markBox->addWidget(well);
    column->addLayout(markBox);

    // Name and version, the description, the buttons.
    auto* text = new QVBoxLayout;
    text->setContentsMargins(26, 14, 26, 0);
    text->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto* name = new KitText(app.name(), VDType::title1, VD::ink);
    name->setObjectName(QStringLiteral("vdAboutName"));
    auto* versionLabel = new VDLabel(QStringLiteral("Version ") + version, VDLabel::Tone::muted, false);
    versionLabel->setObjectName(QStringLiteral("vdAboutVersion"));
    versionLabel->setContentsMargins(0, baselineOffset(name->font(), versionLabel->font()), 0, 0);
    titleRow->addWidget(name, 0, Qt::AlignTop);
    titleRow->addStretch(1);
    titleRow->addWidget(versionLabel, 0, Qt::AlignTop);
    text->addLayout(titleRow);
    auto* description = new KitWrappedText(blurb, VDType::text, VD::inkMuted, frame);
    description->setObjectName(QStringLiteral("vdAboutBlurb"));
    text->addWidget(description);
    // An empty row takes no room and no spacing. Both buttons are the same height: no alignment, so
    // that each keeps its own width.
    const bool anyButton = bool(checkForUpdates) || website.has_value();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (checkForUpdates) {
        auto* check =
            new VDButton(QStringLiteral("Check for Updates"),
                         VDButtonStyle(VDButtonStyle::Variant::primary, VDButtonStyle::Size::sm, false),
                         std::move(checkForUpdates));
        check->setObjectName(QStringLiteral("vdAboutCheckForUpdates"));
        buttons->addWidget(check);
    }
    if (website) {
        const QUrl url = *website;
        auto* open =
            new VDButton(QStringLiteral("Website \u2197\uFE0E"),
                         VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, false),
                         [url] { QDesktopServices::openUrl(url); });
        open->setObjectName(QStringLiteral("vdAboutWebsite"));
        buttons->addWidget(open);
    }
    if (anyButton)
        buttons->addStretch(1);
    text->addLayout(buttons);
    column->addLayout(text);

    column->addSpacerItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The footer: a rule across it, 10 points above the credit line and the ownership notice.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(26, 0, 26, 14);
    footer->setSpacing(0);
    auto* rule = new VDRule(0);
    rule->setObjectName(QStringLiteral("vdAboutRule"));
    footer->addWidget(rule);
    footer->addSpacing(9);
    auto* footerRow = new QHBoxLayout;
    auto* credit = new VDLabel(creditLine, VDLabel::Tone::muted, true);
    credit->setObjectName(QStringLiteral("vdAboutCredit"));
    notice_ = new VDLabel(QString(), VDLabel::Tone::muted, true);
    notice_->setObjectName(QStringLiteral("vdAboutNotice"));
    footerRow->addWidget(credit, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    footerRow->addWidget(notice_, 0, Qt::AlignVCenter);
    footer->addLayout(footerRow);
    column->addLayout(footer);

    updateYear();
    // A description too long for the frame is never cut short: the frame grows and the footer keeps its
    // 12 points below the buttons.
    frame->setFixedHeight(std::max(frameSize.height(), column->totalHeightForWidth(frameSize.width())));
}

QString VDAboutScreen::ownershipNotice() const {
    return notice_->text();
}

void VDAboutScreen::updateYear() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(dispatch_.date().time_since_epoch()).count();
    // The calendar year where the user is.
    const int year = QDateTime::fromSecsSinceEpoch(seconds).date().year();
    notice_->setText(QStringLiteral("© %1 %2").arg(year).arg(ownerName).toUpper());
}

void VDAboutScreen::showEvent(QShowEvent* event) {
    // The screen is kept between showings; the year follows the clock.
    updateYear();
    QWidget::showEvent(event);
}

void VDAboutScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), VD::paper.resolve(this));
}

} // namespace tw
