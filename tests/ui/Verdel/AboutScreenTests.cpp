#include "KitRig.h"
#include "Platform/Sim/VirtualClock.h"
#include "Verdel/Appearance.h"
#include "Verdel/KitText.h"
#include "Verdel/MarkConstruction.h"
#include "Verdel/VDAboutScreen.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDWindow.h"

#include <QAccessible>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <gtest/gtest.h>

namespace tw {
namespace {

using kitrig::describe;

bool near(const QColor& actual, const QColor& expected, int tolerance = 12) {
    return kitrig::near(actual, expected, tolerance);
}

// A construction on a sunk ground, rendered at `ratio` device pixels per point.
struct Drawing {
    Drawing(VDApp app, AppearanceName appearance, QSize size, int ratio) : ratio(ratio) {
        VDKitFonts::registerFonts(TW_BINARY_DIR "/Tonwell.app/Contents/Resources");
        QWidget ground;
        Appearance::set(&ground, appearance);
        ground.resize(size);
        ground.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, VD::sunk.resolve(appearance));
        ground.setPalette(palette);
        auto* construction = new MarkConstruction(app, &ground);
        construction->resize(size);
        image = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        ground.render(&image);
        image = image.convertToFormat(QImage::Format_ARGB32);
        const qreal s = MarkConstruction::scale(QSizeF(size));
        origin = QPointF((size.width() - 160 * s) / 2, (size.height() - 120 * s) / 2);
        scale = s;
    }
    // The colour at a point of the design space.
    QColor at(QPointF design) const {
        const QPointF point = (origin + design * scale) * ratio;
        return image.pixelColor(point.toPoint());
    }
    int ratio;
    QImage image;
    QPointF origin;
    qreal scale = 1;
};

TEST(MarkConstruction, DrawsMarkAccentAndCalloutsForEveryIdentity) {
    struct Case {
        VDApp app;
        QPointF accentCentre;
        QPointF inkOfTheMark; // a point of the mark outside the accent element
    };
    const Case cases[] = {
        {VDApp::tonwell, {41, 60}, {60, 40}},
        {VDApp::harborlift, {69.5, 69.5}, {41, 45}},
        {VDApp::corvale, {60, 38}, {41, 60}},
    };
    for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        const QColor ink = VD::ink.resolve(appearance);
        const QColor sunk = VD::sunk.resolve(appearance);
        for (const Case& c : cases) {
            const Drawing drawing(c.app, appearance, QSize(160, 120), 4);
            const std::string what = std::string(c.app.rawValue()) + " " + rawValue(appearance).toStdString();
            EXPECT_TRUE(near(drawing.at(c.accentCentre), c.app.accent().resolve(appearance)))
                << what << ": " << describe(drawing.at(c.accentCentre));
            EXPECT_TRUE(near(drawing.at(c.inkOfTheMark), ink)) << what;
            for (const MarkConstruction::Callout& callout : MarkConstruction::callouts(c.app)) {
                // The ring is sunk inside; its label, right of x = 116 on the ring's line, has ink in it.
                EXPECT_TRUE(near(drawing.at(callout.to), sunk)) << what << " " << callout.text;
                int inked = 0;
                for (qreal x = 117; x < 150; x += 0.25)
                    inked += near(drawing.at({x, callout.to.y()}), ink, 60);
                EXPECT_GT(inked, 8) << what << " " << callout.text;
                // The leader runs from its start to (108, to.y), then on to the ring.
                const QPointF bend(108, callout.to.y());
                for (QPointF point : {(callout.from + bend) / 2, (bend + callout.to) / 2})
                    EXPECT_FALSE(near(drawing.at(point), sunk, 6)) << what << " " << callout.text;
            }
            // Plain ground between the grid lines, outside the mark and its construction.
            EXPECT_TRUE(near(drawing.at({50, 20}), sunk, 6)) << what;
        }
    }
}

// The rounded square's top edge is dashed 1.4 units on, 1.4 off: about 14 dashes over 40 units. Qt
// counts dashes in pen widths; left unconverted they would be 0.63 units long.
TEST(MarkConstruction, ConstructionDashesAreOnePointFourUnitsLong) {
    const Drawing drawing(VDApp::tonwell, AppearanceName::light, QSize(160, 120), 10);
    const QColor sunk = VD::sunk.resolve(AppearanceName::light);
    int changes = 0;
    bool previous = false;
    for (qreal x = 36; x < 84; x += 0.05) {
        // Between the grid lines at 41, 60 and 79.
        if (std::abs(x - 41) < 0.6 || std::abs(x - 60) < 0.6 || std::abs(x - 79) < 0.6)
            continue;
        const bool on = !near(drawing.at({x, 10}), sunk, 10);
        changes += on != previous;
        previous = on;
    }
    EXPECT_GE(changes, 26);
    EXPECT_LE(changes, 36);
}

TEST(MarkConstruction, FitsTheSmallerSideAndCentres) {
    // In the about screen's well: 412 x 116, the height limits it.
    EXPECT_DOUBLE_EQ(MarkConstruction::scale(QSizeF(412, 116)), 116.0 / 120);
    EXPECT_DOUBLE_EQ(MarkConstruction::scale(QSizeF(80, 120)), 0.5);
    const Drawing drawing(VDApp::tonwell, AppearanceName::light, QSize(412, 116), 2);
    // The dot's centre (41, 60) lands at x = (412 - 160 s) / 2 + 41 s.
    const qreal s = 116.0 / 120;
    const QPointF dot((412 - 160 * s) / 2 + 41 * s, 60 * s);
    EXPECT_TRUE(
        near(drawing.image.pixelColor((dot * 2).toPoint()), VD::coral.resolve(AppearanceName::light)));

    MarkConstruction construction(VDApp::corvale);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&construction);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "The Corvale mark drawn on its grid");
    EXPECT_EQ(access->childCount(), 0);
}

// Receives the URLs the screen asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void open(const QUrl& url) { urls.push_back(url); }
    std::vector<QUrl> urls;
};

// An about screen on a virtual clock, shown in a window of its own size.
struct AboutRig {
    explicit AboutRig(VDApp app, bool checkButton, bool websiteButton, const QString& blurb = shortBlurb,
                      QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0)))
        : clock(std::chrono::system_clock::time_point(std::chrono::seconds(now.toSecsSinceEpoch()))) {
        VDKitFonts::registerFonts(TW_BINARY_DIR "/Tonwell.app/Contents/Resources");
        window.resize(VDAboutScreen::frameSize);
        std::function<void()> check;
        if (checkButton)
            check = [this] { ++checks; };
        std::optional<QUrl> website;
        if (websiteButton)
            website = QUrl("https://tonwell.example/about");
        screen = new VDAboutScreen(app, "2.4.1", blurb, check, website, clock);
        VDWindow::host(screen, &window);
    }

    template <class T> T* find(const char* name) const {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    // A child's rectangle in the screen's coordinates.
    QRect rectOf(const char* name) const {
        const QWidget* child = find<QWidget>(name);
        return child ? QRect(child->mapTo(screen, QPoint()), child->size()) : QRect();
    }

    static inline const QString shortBlurb =
        QStringLiteral("One click connects your headphones and makes them the sound output.");

    sim::VirtualClock clock;
    QWidget window;
    VDAboutScreen* screen;
    int checks = 0;
};

TEST(AboutScreen, LayoutOfItsParts) {
    AboutRig rig(VDApp::tonwell, true, true);
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    EXPECT_EQ(rig.rectOf("vdAboutMarkWell"), QRect(24, 40, 412, 116));
    const QRect name = rig.rectOf("vdAboutName");
    EXPECT_EQ(name.topLeft(), QPoint(26, 40 + 116 + 14));
    EXPECT_EQ(rig.find<KitText>("vdAboutName")->text(), "Tonwell");
    EXPECT_EQ(rig.find<KitText>("vdAboutName")->font().pixelSize(), 34);
    // The version sits at the right edge, its baseline on the name's.
    const QRect version = rig.rectOf("vdAboutVersion");
    EXPECT_EQ(version.right() + 1, 460 - 26);
    EXPECT_EQ(rig.find<VDLabel>("vdAboutVersion")->text(), "VERSION 2.4.1");
    const QFontMetricsF big(rig.find<KitText>("vdAboutName")->font());
    const QFontMetricsF small(rig.find<VDLabel>("vdAboutVersion")->font());
    const VDLabel* versionLabel = rig.find<VDLabel>("vdAboutVersion");
    const qreal versionBaseline = version.top() + versionLabel->contentsMargins().top() +
                                  (versionLabel->contentsRect().height() - small.height()) / 2 +
                                  small.ascent();
    EXPECT_NEAR(versionBaseline, name.top() + (name.height() - big.height()) / 2 + big.ascent(), 1.0);
    // Description 8 below the title row, buttons 8 below the description, in order from the left.
    const QRect blurb = rig.rectOf("vdAboutBlurb");
    EXPECT_EQ(blurb.left(), 26);
    EXPECT_EQ(blurb.top(), name.bottom() + 1 + 8);
    const QRect check = rig.rectOf("vdAboutCheckForUpdates");
    const QRect website = rig.rectOf("vdAboutWebsite");
    EXPECT_EQ(check.left(), 26);
    EXPECT_EQ(check.top(), blurb.bottom() + 1 + 8);
    EXPECT_EQ(check.height(), 32);
    EXPECT_EQ(website.left(), check.right() + 1 + 10);
    EXPECT_EQ(rig.find<VDButton>("vdAboutWebsite")->text(), QString::fromUtf8("Website \u2197\uFE0E"));
    // The footer: the rule across it between the side paddings, the labels 10 below it, 14 from the bottom.
    const QRect rule = rig.rectOf("vdAboutRule");
    EXPECT_EQ(rule, QRect(26, rule.top(), 408, 1));
    const QRect credit = rig.rectOf("vdAboutCredit");
    EXPECT_EQ(credit.top(), rule.top() + 10);
    EXPECT_EQ(credit.bottom() + 1, 380 - 14);
    EXPECT_EQ(rig.rectOf("vdAboutNotice").right() + 1, 460 - 26);
    EXPECT_GE(rule.top(), check.bottom() + 1 + 12);
}

TEST(AboutScreen, ButtonsArePresentOnlyWithTheirActions) {
    struct Case {
        bool check;
        bool website;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        AboutRig rig(VDApp::harborlift, c.check, c.website);
        rig.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
        EXPECT_EQ(rig.find<VDButton>("vdAboutCheckForUpdates") != nullptr, c.check);
        EXPECT_EQ(rig.find<VDButton>("vdAboutWebsite") != nullptr, c.website);
        const QRect blurb = rig.rectOf("vdAboutBlurb");
        if (c.check || c.website) {
            // The single button is at the leading edge of the row.
            const QRect button = rig.rectOf(c.check ? "vdAboutCheckForUpdates" : "vdAboutWebsite");
            EXPECT_EQ(button.topLeft(), QPoint(26, blurb.bottom() + 1 + 8));
        }
    }
}

TEST(AboutScreen, ButtonsRunTheirActions) {
    AboutRig rig(VDApp::tonwell, true, true);
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    QTest::mouseClick(rig.find<VDButton>("vdAboutCheckForUpdates"), Qt::LeftButton);
    EXPECT_EQ(rig.checks, 1);

    UrlRecorder opened;
    QDesktopServices::setUrlHandler("https", &opened, "open");
    QTest::mouseClick(rig.find<VDButton>("vdAboutWebsite"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(opened.urls, std::vector<QUrl>{QUrl("https://tonwell.example/about")});
    EXPECT_EQ(rig.checks, 1);
}

TEST(AboutScreen, ALongBlurbWrapsAndPushesTheFooterToItsMinimumDistance) {
    const QString blurb = QString("Tonwell keeps your headphones in full music quality. ").repeated(6);
    AboutRig rig(VDApp::corvale, true, false, blurb);
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    const QRect rect = rig.rectOf("vdAboutBlurb");
    const QFontMetricsF metrics(rig.find<QWidget>("vdAboutBlurb")->font());
    // Every word is shown: the description is as tall as its wrapped text needs.
    const QRectF needed =
        metrics.boundingRect(QRectF(0, 0, rect.width(), 1e6), Qt::AlignLeft | Qt::TextWordWrap, blurb);
    EXPECT_GE(rect.height(), qFloor(needed.height()));
    EXPECT_GT(rect.height(), 3 * metrics.height());
    EXPECT_EQ(rect.width(), 460 - 52);
    const QRect button = rig.rectOf("vdAboutCheckForUpdates");
    EXPECT_EQ(rig.rectOf("vdAboutRule").top(), button.bottom() + 1 + 12);
    EXPECT_EQ(rig.rectOf("vdAboutCredit").bottom() + 1 + 14, rig.find<QWidget>("vdAboutFrame")->height());
}

// The description paints its own text; a screen reader reads it as static text.
TEST(AboutScreen, TheDescriptionIsReadByAScreenReader) {
    AboutRig rig(VDApp::tonwell, false, false);
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    QAccessibleInterface* blurb = QAccessible::queryAccessibleInterface(rig.find<QWidget>("vdAboutBlurb"));
    ASSERT_NE(blurb, nullptr);
    EXPECT_EQ(blurb->role(), QAccessible::StaticText);
    EXPECT_EQ(blurb->text(QAccessible::Name), AboutRig::shortBlurb);
    EXPECT_FALSE(blurb->state().invisible);
}

TEST(AboutScreen, TheYearFollowsTheClockAtEachShowing) {
    AboutRig rig(VDApp::tonwell, false, false, AboutRig::shortBlurb,
                 QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30)));
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    EXPECT_EQ(rig.screen->ownershipNotice(), "© 2026 " + VDAboutScreen::ownerName.toUpper());
    rig.clock.advance(60);
    rig.window.hide();
    rig.window.show();
    EXPECT_EQ(rig.screen->ownershipNotice(), "© 2027 " + VDAboutScreen::ownerName.toUpper());
    EXPECT_EQ(rig.find<VDLabel>("vdAboutCredit")->text(), VDAboutScreen::creditLine.toUpper());
}

// The about screen of each identity in light and dark, and each construction large.
TEST(AboutScreenPicture, SheetOfEveryIdentity) {
    const QSize cell = VDAboutScreen::frameSize;
    constexpr int gap = 24;
    constexpr int constructionWidth = 320;
    constexpr int constructionHeight = 240;
    const int rows = int(VDApp::allCases.size());
    // The constructions side by side, callouts included, may be wider than the two screens.
    const int width = std::max(cell.width() * 2 + gap, constructionWidth * rows);
    QImage sheet(QSize(width, (cell.height() + gap) * rows + constructionHeight) * 2,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 0;
    for (VDApp app : VDApp::allCases) {
        int x = 0;
        for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
            AboutRig rig(app, app != VDApp::corvale, app != VDApp::harborlift);
            Appearance::set(&rig.window, appearance);
            // Shown as the other tests show it: a description that wraps learns its width only then.
            rig.window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
            const QImage image = kitrig::render(rig.window, 2);
            painter.drawImage(QPoint(x, y), image);
            const std::string what = std::string(app.rawValue()) + " " + rawValue(appearance).toStdString();
            // Paper around the frame, sunk inside the well, ink in the name.
            EXPECT_TRUE(kitrig::near(kitrig::at(image, {4, 4}), VD::paper.resolve(appearance))) << what;
            EXPECT_TRUE(kitrig::near(kitrig::at(image, {24 + 8, 40 + 58}), VD::sunk.resolve(appearance)))
                << what;
            x += cell.width() + gap;
        }
        y += cell.height() + gap;
    }
    int x = 0;
    for (VDApp app : VDApp::allCases) {
        const Drawing drawing(app, AppearanceName::light, QSize(constructionWidth, constructionHeight), 2);
        painter.drawImage(QPoint(x, y), drawing.image);
        x += constructionWidth;
    }
    painter.end();
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    EXPECT_TRUE(sheet.save(TW_BINARY_DIR "/pictures/verdel-about.png"));
}

} // namespace
} // namespace tw

#include "AboutScreenTests.moc"
