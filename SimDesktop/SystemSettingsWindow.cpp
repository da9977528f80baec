/*
 * Mirrors the World's System Settings in a Qt window that the World drives. The constructor builds
 * a header, a note and a grouped list, registers follow as an observer of the settings, and runs
 * it once. follow then hides the window, updates the rows in place or rebuilds them, and moves the
 * window to the World's frame. Flips, drops and closing go to the settings object, and any change
 * it announces comes back through follow. Moves, resizes and showings report the real frame back,
 * except while follow itself is changing the window.
 */
#include "SimDesktop/SystemSettingsWindow.h"

#include "Verdel/KitAccessible.h"
#include "Verdel/KitImage.h"
#include "Verdel/KitText.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSwitch.h"
#include "Verdel/VDWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace tw::sim {

namespace {

using Pane = SimSystemSettings::Pane;

struct PaneText {
    const char* header;
    const char* note;
    // What a screen reader calls the list.
    const char* list;
};

PaneText textOf(Pane pane) {
    switch (pane) {
    case Pane::general:
        return {"General", "Nothing here can be changed on the simulated Mac.", "General"};
    case Pane::bluetooth:
        return {"Bluetooth", "Your Mac is discoverable while Bluetooth Settings is open.", "My Devices"};
    case Pane::loginItems:
        return {"General \u203a Login Items", "Allow in the Background", "Login Items"};
    case Pane::privacyBluetooth:
        return {"Privacy & Security \u203a Bluetooth", "Allow the applications below to use Bluetooth.",
                "Bluetooth"};
    case Pane::privacyAccessibility:
        return {"Privacy & Security \u203a Accessibility",
                "Allow the applications below to control your computer.", "Accessibility"};
    }
    return {"General", "", "General"};
}

// iconSide is both the icon widget's side and the size the kit images are made at.
constexpr int iconSide = 24;
constexpr int margin = 24;

// An app's icon, made when it is painted, in the ink of the appearance it is painted in.
class Icon : public QWidget {
public:
    using Maker = std::function<QIcon(const QColor& ink)>;
    explicit Icon(QWidget* parent) : QWidget(parent) { setFixedSize(iconSide, iconSide); }
    void setMaker(Maker maker) {
        maker_ = std::move(maker);
        update();
    }

protected:
    // The maker runs at every paint with the ink resolved for this widget, so the icon follows a
    // change of appearance; without a maker nothing is drawn.
    void paintEvent(QPaintEvent*) override {
        if (!maker_)
            return;
        QPainter painter(this);
        maker_(VD::ink.resolve(this)).paint(&painter, rect());
    }

private:
    Maker maker_;
};

} // namespace

// A pane's list; on the Accessibility pane it takes the agent's bundle dropped onto it.
class SystemSettingsWindow::List : public QWidget, public KitAccessibleElement {
public:
    List(SimSystemSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
        installKitAccessibility();
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }

    QVBoxLayout* layout() const { return layout_; }
    void setName(const QString& name) { name_ = name; }

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    QString accessibleLabel() const override { return name_; }

protected:
    // Both drag phases accept only when bundleIn finds the agent's bundle, so any other drag is
    // refused while it passes over the list.
    void dragEnterEvent(QDragEnterEvent* event) override { consider(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { consider(event); }
    void dropEvent(QDropEvent* event) override {
        auto path = bundleIn(*event);
        // The file is checked again at the drop, and the drop is accepted only when the World
        // takes it.
        if (!path || !settings_.drop(path->toStdString())) {
            event->ignore();
            return;
        }
        // The system copies the app into its list; the file stays where it is.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    // The agent's bundle, offered as one local file that may be copied; none otherwise.
    std::optional<QString> bundleIn(const QDropEvent& event) const {
        const QMimeData* mime = event.mimeData();
        // Copy must be among the offered actions, since a taken drop is always a copy.
        if (!mime || !mime->hasUrls() || !(event.possibleActions() & Qt::CopyAction))
            return std::nullopt;
        const auto urls = mime->urls();
        if (urls.size() != 1 || !urls.front().isLocalFile())
            return std::nullopt;
        const QString path = urls.front().toLocalFile();
        if (!settings_.isAgentBundle(path.toStdString()))
            return std::nullopt;
        return path;
    }

    void consider(QDropEvent* event) {
        if (!bundleIn(*event)) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

    SimSystemSettings& settings_;
    QVBoxLayout* layout_;
    QString name_;
};

// One app (or device) in a list: its icon, name, an optional second line and its switch.
class SystemSettingsWindow::Row : public QWidget, public KitAccessibleElement {
public:
    Row(const SimSystemSettings::Entry& entry, std::function<void(bool)> flip, QWidget* parent = nullptr)
        : QWidget(parent), entry_(entry) {
        installKitAccessibility();
        setMinimumHeight(44);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(12);
        icon_ = new Icon(this);
        hideFromAccessibility(icon_);
        row->addWidget(icon_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new KitText(QString::fromStdString(entry.name), VDType::text, VD::ink, this), 0,
                         Qt::AlignLeft);
        if (!entry.detail.empty()) {
            detail_ = new KitText(QString::fromStdString(entry.detail), VDType::caption, VD::inkMuted, this);
            texts->addWidget(detail_, 0, Qt::AlignLeft);
        }
        row->addLayout(texts, 1);
        // Only an entry with a switch state gets a switch; the rest show their name and detail
        // only.
        if (entry.on) {
            switch_ = new VDSwitch(QString::fromStdString(entry.name), *entry.on, this);
            // entry_ holds the latest entry passed to update, so when the World has not taken the
            // flip, the switch is set back to it. The row is still alive here even if the flip led
            // to a rebuild, because rebuild deletes rows only later.
            QObject::connect(switch_, &VDSwitch::clicked, this, [this, flip = std::move(flip)](bool on) {
                flip(on);
                // The World decides: a refused flip shows the switch as it was.
                if (entry_.on && switch_->isOn() != *entry_.on)
                    switch_->setOn(*entry_.on);
            });
            row->addWidget(switch_);
        }
        // This sets the switch's enabled state and the icon, which the lines above leave out.
        update(entry);
    }

    const SimSystemSettings::Entry& entry() const { return entry_; }
    VDSwitch* toggle() const { return switch_; }

    void update(const SimSystemSettings::Entry& entry) {
        entry_ = entry;
        if (switch_ && entry.on) {
            if (switch_->isOn() != *entry.on)
                switch_->setOn(*entry.on);
            switch_->setEnabled(entry.enabled);
        }
        // Only a row built with a detail has this label, and here only its text changes.
        if (detail_)
            detail_->setText(QString::fromStdString(entry.detail));
        icon_->setMaker([entry](const QColor& ink) { return iconOf(entry, ink); });
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QString accessibleLabel() const override { return QString::fromStdString(entry_.name); }

private:
    // The agent shows its own mark; devices and other apps a glyph.
    static QIcon iconOf(const SimSystemSettings::Entry& entry, const QColor& ink) {
        // The agent gets its mark and the "bluetooth" row a power glyph; any other row without a
        // switch gets a head, and the rest an apps glyph.
        if (entry.isAgent)
            return KitImage::mark(VDApp::tonwell, iconSide, ink, false);
        GlyphName glyph = GlyphName::apps;
        if (entry.id == "bluetooth")
            glyph = GlyphName::power;
        else if (!entry.on)
            glyph = GlyphName::head;
        return KitImage::glyph(glyph, iconSide, ink, true, 1.5);
    }

    SimSystemSettings::Entry entry_;
    Icon* icon_ = nullptr;
    KitText* detail_ = nullptr;
    VDSwitch* switch_ = nullptr;
};

SystemSettingsWindow::SystemSettingsWindow(SimSystemSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings) {
    setWindowTitle(windowTitleText);
    setObjectName("systemSettings");
    setMinimumSize(420, 300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(12);
    header_ = new KitText({}, VDType::title2, VD::ink, this);
    column->addWidget(header_);
    note_ = new KitWrappedText({}, VDType::small, VD::inkMuted, this);
    column->addWidget(note_);
    list_ = new List(settings_, nullptr);
    group_ = new VDGroup({list_}, this);
    column->addWidget(group_);
    column->addStretch(1);
    // The observer is registered before the first follow, so every change from then on reaches the
    // window; the first follow may already show it.
    observer_ = settings_.observe([this] { follow(); });
    follow();
}

SystemSettingsWindow::~SystemSettingsWindow() {
    // This stops the settings from calling follow on a destroyed window.
    settings_.unobserve(observer_);
}

QString SystemSettingsWindow::headerText() const {
    return header_->text();
}

QWidget* SystemSettingsWindow::list() const {
    return list_;
}

VDSwitch* SystemSettingsWindow::switchFor(const std::string& id) const {
    // Returns null also for a row whose entry has no switch.
    for (auto* row : rows_)
        if (row->entry().id == id)
            return row->toggle();
    return nullptr;
}

void SystemSettingsWindow::follow() {
    if (!settings_.onScreen()) {
        // During closeEvent the close hides the window itself, so follow leaves it alone.
        if (isVisible() && !closing_)
            hide();
        return;
    }
    // This is set while follow moves, resizes or shows the window, so report does not send those
    // frames back to the World.
    following_ = true;
    // Relies on the World giving a pane whenever it says the window is on screen.
    const Pane pane = *settings_.pane();
    const auto entries = settings_.entries(pane);
    // Rows are kept when the pane, the count, and each row's id, name and having a switch all
    // match; then only states, details and icons change. Example: the same two apps with one
    // switch flipped keep their rows, while a third app appearing rebuilds the list.
    bool sameRows = shownPane_ == pane && rows_.size() == entries.size();
    for (std::size_t i = 0; sameRows && i < entries.size(); ++i)
        sameRows = rows_[i]->entry().id == entries[i].id && rows_[i]->entry().name == entries[i].name &&
                   rows_[i]->entry().on.has_value() == entries[i].on.has_value();
    if (sameRows) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            rows_[i]->update(entries[i]);
    } else {
        rebuild(pane, entries);
    }
    place();
    if (!isVisible()) {
        show();
        // Shown, the window has the desktop's borders, which its frame includes.
        place();
    }
    // The window is raised and activated only when the World's activation count has moved on since
    // the last follow, not on every change.
    if (settings_.activations() != activations_) {
        activations_ = settings_.activations();
        VDWindow::raise(this);
        activateWindow();
    }
    following_ = false;
}

void SystemSettingsWindow::rebuild(Pane pane, const std::vector<SimSystemSettings::Entry>& entries) {
    shownPane_ = pane;
    const auto text = textOf(pane);
    header_->setText(text.header);
    note_->setText(text.note);
    list_->setName(text.list);
    list_->setAcceptDrops(pane == Pane::privacyAccessibility);
    // Rows and rules go later: this may run inside a click on one of their switches.
    while (auto* item = list_->layout()->takeAt(0)) {
        if (auto* widget = item->widget()) {
            // Each widget is hidden at once so the old rows vanish now, though they are deleted
            // only when control returns to the event loop.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    for (const auto& entry : entries) {
        // A rule goes between rows, with none before the first.
        if (!rows_.empty())
            list_->layout()->addWidget(new VDRule(16, list_));
        // The pane is captured with the row, so a flip goes to the pane the row was built for even
        // if the World has moved on.
        auto* row = new Row(
            entry, [this, pane, id = entry.id](bool on) { settings_.setSwitch(pane, id, on); }, list_);
        rows_.push_back(row);
        list_->layout()->addWidget(row);
    }
    // An empty Accessibility list is still there to drop an app on.
    if (entries.empty() && pane == Pane::privacyAccessibility) {
        auto* empty = new KitText("No Items", VDType::small, VD::inkMuted, list_);
        empty->setMinimumHeight(64);
        list_->layout()->addWidget(empty, 0, Qt::AlignCenter);
    }
    // An empty list on any pane but Accessibility hides the whole group.
    group_->setVisible(!entries.empty() || pane == Pane::privacyAccessibility);
}

void SystemSettingsWindow::place() {
    const auto f = settings_.frame();
    const QRect wanted(qRound(f.x), qRound(f.y), qRound(f.width), qRound(f.height));
    const QRect frame = frameGeometry();
    // Returning early when the window is already in place avoids needless move and resize events.
    if (frame == wanted)
        return;
    // The World's frame includes the title bar and borders that the desktop adds.
    const QRect inner = geometry();
    // Example: a frame of 600×428 around a 600×400 inside gives a decoration of 0×28, so a World
    // frame of 600×400 at (100, 50) moves the window there with an inside of 600×372.
    const QSize decoration(frame.width() - inner.width(), frame.height() - inner.height());
    move(wanted.topLeft());
    resize(wanted.size() - decoration);
}

void SystemSettingsWindow::report() {
    // Frames caused by follow are skipped, as are those of a hidden window.
    if (following_ || !isVisible())
        return;
    const QRect frame = frameGeometry();
    settings_.setFrame({double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
}

void SystemSettingsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VD::paper.resolve(this));
}

void SystemSettingsWindow::moveEvent(QMoveEvent*) {
    report();
}

void SystemSettingsWindow::resizeEvent(QResizeEvent*) {
    report();
}

void SystemSettingsWindow::showEvent(QShowEvent*) {
    report();
}

void SystemSettingsWindow::closeEvent(QCloseEvent* event) {
    // The user closes it: the app quits, and the World takes the window off the list.
    closing_ = true;
    // closing_ is set around the call so that a follow run from it does not hide the window a
    // second time.
    settings_.close();
    closing_ = false;
    event->accept();
}

} // namespace tw::sim
