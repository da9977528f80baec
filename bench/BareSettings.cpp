// What bench/settings_vs_bare.sh holds the settings program against: a plain Qt window of the settings
// window's size with the same widgets in Qt's own form (a search field and the four pages in a sidebar, the
// General page's rows: titles, details, two switches as check boxes and a button), and nothing else. It
// quits on SIGTERM.
#include "Platform/Host/QuitOnSignals.h"
#include "SimDesktop/BenchProbe.h"
#include "Verdel/VDSettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// One row: title and detail on the left, the control on the right.
void addRow(QVBoxLayout* column, const QString& title, const QString& detail, QWidget* control) {
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(title));
    auto* below = new QLabel(detail);
    below->setWordWrap(true);
    texts->addWidget(below);
    row->addLayout(texts, 1);
    row->addWidget(control);
    column->addLayout(row);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tw::host::QuitOnSignals quitOnSignals;
    tw::sim::BenchProbe probe;

    QWidget window;
    window.setWindowTitle("General");
    window.setFixedSize(tw::VDSettingsView::width, tw::VDSettingsView::minimumHeight);
    auto* columns = new QHBoxLayout(&window);

    auto* sidebar = new QVBoxLayout;
    sidebar->addWidget(new QLineEdit);
    auto* pages = new QListWidget;
    pages->addItems({"General", "Headphones", "Audio", "Media Keys"});
    pages->setCurrentRow(0);
    sidebar->addWidget(pages);
    sidebar->addWidget(new QLabel("Version 0.1.0"));
    auto* side = new QWidget;
    side->setFixedWidth(tw::VDSettingsView::sidebarCardWidth);
    side->setLayout(sidebar);
    columns->addWidget(side);

    auto* pane = new QVBoxLayout;
    pane->addWidget(new QLabel("General"));
    auto* login = new QCheckBox;
    addRow(pane, "Start at login", "So your headphones are always one click away.", login);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    pane->addWidget(rule);
    auto* shown = new QCheckBox;
    shown->setChecked(true);
    addRow(pane, "Show in the menu bar",
           "Headphone icons stay either way. Open Tonwell from Applications to come back here.", shown);
    addRow(pane, "Welcome guide", "Walk through the setup again.", new QPushButton("Show Guide"));
    pane->addStretch(1);
    columns->addLayout(pane, 1);

    window.show();
    return app.exec();
}
