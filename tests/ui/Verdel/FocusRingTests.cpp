#include "SheetRig.h"
#include "Verdel/FocusRing.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDChoiceRows.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRowButtonStyle.h"
#include "Verdel/VDSearchField.h"
#include "Verdel/VDSegmented.h"
#include "Verdel/VDSidebarItem.h"
#include "Verdel/VDSwitch.h"

#include <QApplication>
#include <QBoxLayout>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace tw {
namespace {

using namespace kitrig;

// A control of the page and a point of its ring's band, in the control's coordinates.
struct Focusable {
    QString name;
    QWidget* control;
    QPointF band;
};

// Every kit control that takes the keyboard, on a paper window of its own, shown and active.
struct FocusPage {
    std::unique_ptr<Page> page = std::make_unique<Page>();
    std::vector<Focusable> controls;

    explicit FocusPage(AppearanceName appearance) {
        VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
        page->resize(470, 330);
        Appearance::set(page.get(), appearance);
        QWidget* p = page.get();

        auto* chosen = new VDSidebarItem("General", GlyphName::gear, true, {}, p);
        chosen->setGeometry(24, 24, 180, 30);
        auto* plain = new VDSidebarItem("Headphones", GlyphName::head, false, {}, p);
        plain->setGeometry(24, 56, 180, 30);
        static QString typed = "mic";
        auto* search = new VDSearchField(
            "Search", [] { return typed; }, [](const QString&) {}, p);
        search->setGeometry(24, 100, 180, 28);
        static int side = 0;
        auto* segmented =
            new VDSegmented("Icon side", VDBinding<int>{[] { return side; }, [](int v) { side = v; }},
                            std::vector<std::pair<int, QString>>{{0, "Left"}, {1, "Right"}}, p);
        segmented->move(240, 24);
        static int mic = 0;
        auto* choices =
            new VDChoiceRows(VDBinding<int>{[] { return mic; }, [](int v) { mic = v; }},
                             std::vector<VDChoiceOption<int>>{{0, "Built-in Microphone", "MacBook Pro", true},
                                                              {1, "Headset", std::nullopt, true}});
        auto* choiceBox = new VDGroup({choices}, p);
        choiceBox->setGeometry(24, 150, 200, choiceBox->sizeHint().height());
        static bool on = true;
        auto* switchBox = new VDGroup(
            {new VDSwitchRow(
                "Start at login", std::nullopt, std::nullopt, [] { return on; }, [](bool v) { on = v; })},
            p);
        switchBox->setGeometry(24, 260, 200, switchBox->sizeHint().height());
        auto* primary = new VDButton(
            "Continue", VDButtonStyle(VDButtonStyle::Variant::primary, VDButtonStyle::Size::sm, true), {}, p);
        primary->move(240, 70);
        auto* secondary = new VDButton(
            "Connect", VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::xs, false), {},
            p);
        secondary->move(240, 120);
        auto* plainButton = new VDButton(
            "Remove", VDButtonStyle(VDButtonStyle::Variant::plain, VDButtonStyle::Size::xs, false), {}, p);
        plainButton->move(340, 120);
        auto* icon = new VDIconButton(GlyphName::dots, "More options", 24, {}, p);
        icon->move(240, 170);
        // The guide's full-colour screens: a button on the loud ground.
        auto* loud = new LoudGround(p);
        loud->setGeometry(240, 220, 200, 80);
        auto* onLoud = new VDButton(
            "Get Started", VDButtonStyle(VDButtonStyle::Variant::onLoud, VDButtonStyle::Size::md, true), {},
            loud);
        onLoud->move(20, 20);

        const qreal out = -FocusRing::width / 2, in = FocusRing::width / 2;
        controls.push_back({QStringLiteral("sidebar row, chosen"), chosen, QPointF(90, in)});
        controls.push_back({QStringLiteral("sidebar row"), plain, QPointF(90, in)});
        controls.push_back({QStringLiteral("clear button"), search->clearButton(), QPointF(5.5, -2 + out)});
        controls.push_back({QStringLiteral("segmented control"), segmented, QPointF(20, out)});
        controls.push_back({QStringLiteral("choice row"), choices->row(1), QPointF(100, in)});
        controls.push_back({QStringLiteral("switch"), switchBox->findChild<VDSwitch*>(), QPointF(18, out)});
        controls.push_back({QStringLiteral("primary button"), primary, QPointF(20, out)});
        controls.push_back({QStringLiteral("secondary button"), secondary, QPointF(20, out)});
        controls.push_back({QStringLiteral("plain button"), plainButton, QPointF(20, out)});
        controls.push_back({QStringLiteral("icon button"), icon, QPointF(12, out)});
        controls.push_back({QStringLiteral("button on a loud ground"), onLoud, QPointF(30, out)});
        page->show();
        QApplication::setActiveWindow(page.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        // The user's last input: the pointer, on an empty corner of the page.
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, QPoint(465, 5));
    }

    QPointF bandOnPage(const Focusable& f) const { return f.control->mapTo(page.get(), f.band); }
    QImage picture() const { return render(*page, 2); }
};

QColor ringOver(const Focusable& f, AppearanceName appearance, const QColor& under) {
    const bool loud = f.name == "button on a loud ground";
    const VDApp app = vdApp(f.control);
    return over(KitPainter::color(loud ? app.onLoud() : app.accent(), appearance, FocusRing::opacity), under);
}

// Once the user has taken the keyboard, each control focused in turn: its ring, in the accent, along its
// outline and nowhere else; the rings side by side at build/pictures/verdel-focus-rings.png.
TEST(FocusRing, EveryKitControlShowsWhereTheKeyboardIs) {
    std::vector<QImage> columns;
    for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        FocusPage rig(appearance);
        const QImage before = rig.picture();
        rig.page->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(rig.page.get(), Qt::Key_Tab);
        std::vector<QImage> crops;
        for (const Focusable& f : rig.controls) {
            ASSERT_TRUE(f.control) << f.name.toStdString();
            f.control->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(f.control->hasFocus()) << f.name.toStdString();
            const QImage after = rig.picture();
            EXPECT_TRUE(FocusRing::of(f.control) && FocusRing::of(f.control)->isShown())
                << f.name.toStdString();
            const QPointF point = rig.bandOnPage(f);
            const QColor expected = ringOver(f, appearance, at(before, point));
            EXPECT_TRUE(near(at(after, point), expected, 10))
                << f.name.toStdString() << ": " << describe(at(after, point)) << " for "
                << describe(expected);
            for (const Focusable& other : rig.controls) {
                if (other.control != f.control) {
                    EXPECT_EQ(at(after, rig.bandOnPage(other)), at(before, rig.bandOnPage(other)))
                        << other.name.toStdString() << " while " << f.name.toStdString()
                        << " has the keyboard";
                }
            }
            const QRect place(f.control->mapTo(rig.page.get(), QPoint()), f.control->size());
            const QRect crop = place.adjusted(-8, -8, 8, 8);
            crops.push_back(after.copy(QRect(crop.topLeft() * 2, crop.size() * 2)));
        }
        int height = 0, width = 0;
        for (const QImage& crop : crops) {
            height += crop.height();
            width = std::max(width, crop.width());
        }
        QImage column(width, height, QImage::Format_ARGB32_Premultiplied);
        column.fill(VD::paper.resolve(appearance));
        QPainter painter(&column);
        int y = 0;
        for (const QImage& crop : crops) {
            QImage plain = crop;
            plain.setDevicePixelRatio(1);
            painter.drawImage(0, y, plain);
            y += crop.height();
        }
        painter.end();
        columns.push_back(column);
    }
    EXPECT_TRUE(saveSideBySide(columns, "verdel-focus-rings"));
}

// A click gives the focus without a ring; Tab shows it, and a click takes it away again.
TEST(FocusRing, OnlyWhenTheKeyboardMovedTheFocus) {
    FocusPage rig(AppearanceName::light);
    auto shown = [](const Focusable& f) { return FocusRing::of(f.control)->isShown(); };
    const Focusable& secondary = rig.controls[7];
    const Focusable& plain = rig.controls[8];
    ASSERT_EQ(secondary.name, "secondary button");
    QTest::mouseClick(secondary.control, Qt::LeftButton);
    ASSERT_TRUE(secondary.control->hasFocus());
    EXPECT_FALSE(shown(secondary));
    const QColor clicked = at(rig.picture(), rig.bandOnPage(secondary));

    QTest::keyClick(secondary.control, Qt::Key_Tab);
    ASSERT_TRUE(plain.control->hasFocus());
    EXPECT_TRUE(shown(plain));
    QTest::keyClick(plain.control, Qt::Key_Backtab);
    EXPECT_TRUE(shown(secondary));
    EXPECT_NE(at(rig.picture(), rig.bandOnPage(secondary)), clicked);

    // The window going away and coming back keeps the ring; a click on the control ends it.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(shown(secondary));
    QApplication::setActiveWindow(rig.page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.page.get()));
    EXPECT_TRUE(shown(secondary));
    QTest::mouseClick(secondary.control, Qt::LeftButton);
    EXPECT_FALSE(shown(secondary));
    EXPECT_EQ(at(rig.picture(), rig.bandOnPage(secondary)), clicked);

    // A key pressed in a control that the pointer focused shows where the keyboard is.
    QTest::keyClick(secondary.control, Qt::Key_Shift);
    EXPECT_FALSE(shown(secondary)) << "a modifier alone moves nothing";
    const Focusable& segmented = rig.controls[3];
    QTest::mouseClick(segmented.control, Qt::LeftButton, {}, QPoint(20, 14));
    ASSERT_TRUE(segmented.control->hasFocus());
    EXPECT_FALSE(shown(segmented));
    QTest::keyClick(segmented.control, Qt::Key_Right);
    EXPECT_TRUE(shown(segmented));
}

// A row of two buttons held tight, as a guide step holds its actions, and two buttons below it, on a window
// of its own.
struct ButtonRow {
    Page page;
    QWidget* row = new QWidget(&page);
    VDButton* skip = button("Skip for now", row);
    VDButton* connect = button("Connect", row);
    VDButton* back = button("Back", &page);
    VDButton* done = button("Done", &page);

    static VDButton* button(const char* title, QWidget* parent) {
        return new VDButton(title,
                            VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, false),
                            {}, parent);
    }
    ButtonRow() {
        page.resize(300, 120);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(skip);
        line->addWidget(connect);
        row->move(20, 20);
        row->resize(row->sizeHint());
        back->move(20, 70);
        done->move(120, 70);
        page.show();
        QApplication::setActiveWindow(&page);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    static bool ringed(QWidget* control) {
        return control && FocusRing::of(control) && FocusRing::of(control)->isShown();
    }
    // The band's colour at the middle of each side of the control, on the page as drawn.
    std::vector<QColor> sides(const VDButton* control) {
        const QImage picture = render(page, 2);
        const qreal height = VDButtonStyle::metrics(VDButtonStyle::Size::sm).height;
        const QRectF capsule(0, (control->height() - height) / 2, control->width(), height);
        const qreal out = FocusRing::width / 2;
        std::vector<QColor> colours;
        for (const QPointF point : {QPointF(capsule.center().x(), capsule.top() - out),
                                    QPointF(capsule.center().x(), capsule.bottom() + out),
                                    QPointF(capsule.left() - out, capsule.center().y()),
                                    QPointF(capsule.right() + out, capsule.center().y())})
            colours.push_back(at(picture, control->mapTo(&page, point)));
        return colours;
    }
};

// Qt moves the focus out of a control that it hides or disables with a Tab reason, and the program may
// move it so too: none of that is the user's keyboard. After a click no such move shows a ring; a Tab
// then does, drawn whole though the row holding the control is no larger than it.
TEST(FocusRing, OnlyTheUsersKeysLightIt) {
    struct Case {
        const char* name;
        std::function<void(ButtonRow&)> move;
    };
    const Case cases[] = {
        {"the clicked button's row hidden", [](ButtonRow& r) { r.row->hide(); }},
        {"the clicked button disabled", [](ButtonRow& r) { r.skip->setEnabled(false); }},
        {"the program moving the focus as Tab does",
         [](ButtonRow& r) { r.back->setFocus(Qt::TabFocusReason); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonRow r;
        QTest::mouseClick(r.skip, Qt::LeftButton);
        ASSERT_TRUE(r.skip->hasFocus());
        c.move(r);
        QWidget* moved = QApplication::focusWidget();
        ASSERT_TRUE(moved && moved != r.skip);
        EXPECT_FALSE(ButtonRow::ringed(moved));

        QTest::keyClick(moved, Qt::Key_Tab);
        QWidget* tabbed = QApplication::focusWidget();
        ASSERT_NE(tabbed, moved);
        EXPECT_TRUE(ButtonRow::ringed(tabbed));
        // The click and the hiding behind it: the ring of the row's button shows on all four sides.
        if (r.connect->isVisible() && r.skip->isEnabled()) {
            r.connect->setFocus(Qt::OtherFocusReason);
            const QColor ring =
                over(KitPainter::color(vdApp(r.connect).accent(), AppearanceName::light, FocusRing::opacity),
                     VD::paper.resolve(AppearanceName::light));
            for (const QColor& side : r.sides(r.connect))
                EXPECT_TRUE(near(side, ring, 10)) << describe(side) << " for " << describe(ring);
        }
    }
}

} // namespace
} // namespace tw
