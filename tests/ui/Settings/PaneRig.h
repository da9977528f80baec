#pragma once

#include "SettingsApp/SettingsPages.h"
#include "SettingsRig.h"
#include "Verdel/VDSearchField.h"
#include "Verdel/VDSettingsView.h"
#include "Verdel/VDSidebarItem.h"
#include "Verdel/VDSwitch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tw::test {

// A pane built around the rig's link, laid out at the settings window's content width and shown, with
// the link's greeting already cleared from the commands.
template <typename Pane> struct PaneRig : SettingsAppRig {
    std::unique_ptr<Pane> pane;

    PaneRig() { build(); }

    // Builds the pane anew (after a test changed what it is built from).
    void build() {
        pane = std::make_unique<Pane>(link);
        pane->resize(width, pane->heightForWidth(width) > 0 ? pane->heightForWidth(width)
                                                            : pane->sizeHint().height());
        pane->show();
        clearCommands();
    }

    // The agent writes one of its status keys and announces it; the link re-reads at once.
    void publish(const std::string& key, PlistValue value) {
        store.set(key, std::move(value));
        postStatus();
        clock.runDue();
    }

    static constexpr int width = 420;
};

// The settings window's content at one page, shown and active: the sidebar, its search field first,
// stands before the page in the order Tab follows. Made after the rig whose link it uses.
struct SettingsWindowAt {
    QString page;
    std::unique_ptr<VDSettingsView> view;

    SettingsWindowAt(AgentLink& link, const QString& id)
        : page(id), view(std::make_unique<VDSettingsView>(
                        VDApp::tonwell, QString(), SettingsPages::make(link), [this] { return page; },
                        [this](const QString& chosen) { page = chosen; })) {
        view->show();
        QApplication::setActiveWindow(view.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    template <typename Pane> Pane& pane() const { return *view->findChild<Pane*>(); }

    // What has the keyboard, when outside the page.
    std::string outside() const {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return "nothing";
        if (view->searchField()->isAncestorOf(focus) || focus == view->searchField())
            return "the search field";
        if (qobject_cast<VDSidebarItem*>(focus))
            return "a sidebar row";
        return view->pageContent()->isAncestorOf(focus) ? "another control of the page" : "another widget";
    }
};

// Sets the process's default locale for a test and restores it after.
struct DefaultLocale {
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

// A click where a person would click: the switch's capsule, a button's middle.
inline void flip(VDSwitch* toggle) {
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(18, 11));
}
inline void press(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// What a screen reader meets at a widget.
struct Spoken {
    QAccessible::Role role;
    QString name;
    QAccessible::State state;
};
inline Spoken spoken(QWidget* widget) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    if (!access)
        return {QAccessible::NoRole, {}, {}};
    return {access->role(), access->text(QAccessible::Name), access->state()};
}

// Every interactive element under `root` as a screen reader walks it: each must carry a role and a name.
inline std::vector<Spoken> controls(QWidget* root) {
    std::vector<Spoken> out;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child || child->state().invisible)
                continue;
            const auto role = child->role();
            if (role == QAccessible::Button || role == QAccessible::CheckBox ||
                role == QAccessible::RadioButton)
                out.push_back({role, child->text(QAccessible::Name), child->state()});
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return out;
}

// One control as a screen reader should meet it: `on` is a toggle's checked state or a choice's selected
// one.
struct Expected {
    QAccessible::Role role;
    QString name;
    bool on;
    bool disabled;
};
inline void expectControls(QWidget* root, const std::vector<Expected>& expected) {
    const auto seen = controls(root);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(seen[i].role, expected[i].role);
        EXPECT_EQ(seen[i].name, expected[i].name);
        EXPECT_EQ(bool(seen[i].state.checked || seen[i].state.selected), expected[i].on);
        EXPECT_EQ(bool(seen[i].state.disabled), expected[i].disabled);
    }
}

} // namespace tw::test
