/*
 * Builds the Headphones page from what the agent link reports, and redraws it at every change the
 * link signals. The pane's refresh compares a Shape (the permission state plus the saved addresses
 * in order) with the last one. It rebuilds the bordered box of rows only when the two differ;
 * otherwise it updates each HeadphoneRow in place. A row's button sends a toggle to the agent,
 * while a click or key on the row hands its normalised address back to the pane, which stores it
 * as the selection and refreshes. Adding and removing write the settings through the link and then
 * finish the write.
 */
#include "SettingsApp/HeadphonesPane.h"

#include "Platform/Workspace.h"
#include "SettingsApp/AgentLink.h"
#include "SettingsApp/DeviceOptions.h"
#include "SettingsApp/PaneScaffolding.h"
#include "Shared/DeviceIcon.h"
#include "Verdel/AppKit/VDMenuItem.h"
#include "Verdel/FocusRing.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitText.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"

#include <QBoxLayout>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <set>

namespace tw {

namespace {

// Opened through the link's workspace by the add menu's last item, whatever the paired list holds.
const char* const bluetoothSettingsURL = "x-apple.systempreferences:com.apple.BluetoothSettings";

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Every button on this page is the extra-small size of its variant, with the style's third
// argument false.
VDButtonStyle smallButton(VDButtonStyle::Variant variant) {
    return VDButtonStyle(variant, VDButtonStyle::Size::xs, false);
}

// Gone from the screen at once, deleted once the event that removed it has been handled (it may be the
// click of a button inside).
void discard(QWidget* widget) {
    // A null pointer does nothing, so callers can discard a caption or options that were never
    // made.
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace

// --- one saved device ---

HeadphoneRow::HeadphoneRow(AgentLink& link, const DeviceSetting& device,
                           std::function<void(const std::string&)> pick, QWidget* parent)
    : QWidget(parent), link_(link), address_(device.address), pick_(std::move(pick)),
      disc_(new VDDisc(GlyphName::of(DeviceIcon::saved(device.icon)), false, false)),
      name_(new KitText(text(device.name), VDType::textStrong, VD::ink)),
      status_(new KitWrappedText(QString(), VDType::caption, VD::inkMuted)),
      button_(new VDButton(QStringLiteral("Connect"), smallButton(VDButtonStyle::Variant::secondary), [this] {
          // The same command serves both captions. The caption only mirrors the phase that the
          // next refresh reads, and the address goes as saved, not normalised.
          link_.sendCommand("toggle", {{"address", PlistValue(address_)}});
      })) {
    // The row's name and its button's name, ending in "-connect", both derive from the normalised
    // address.
    setObjectName(text("device-" + normalizedAddress(device.address)));
    button_->setObjectName(objectName() + QStringLiteral("-connect"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(minimumHeight);
    // Strong focus lets Tab and clicks give the row the keyboard, which Space, Return and the
    // pane's arrow keys rely on.
    setFocusPolicy(Qt::StrongFocus);
    followAppearance(this);
    // The row's paintEvent calls the ring's paint, so the ring is drawn with the row's own
    // painter.
    focusRing_ =
        new FocusRing(this, FocusRing::Placement::inside, [this] { return FocusRing::rowOutline(this); });

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 6, 16, 6);
    line->setSpacing(12);
    line->addWidget(disc_, 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    // The name keeps to one line; the status wraps rather than being cut.
    column->addWidget(name_);
    column->addWidget(status_);
    line->addWidget(texts, 1, Qt::AlignVCenter);
    line->addWidget(button_, 0, Qt::AlignVCenter);

    installKitAccessibility();
    // A new row starts unhighlighted, the same as selected_'s default, so this first refresh sends
    // no selection event.
    refresh(device, false);
}

void HeadphoneRow::refresh(const DeviceSetting& device, bool selected) {
    // Phases are keyed by normalised address. With no entry, or with any phase but "connected",
    // the disc is off and the caption reads Connect.
    const auto phase = link_.phases().find(normalizedAddress(device.address));
    const bool connected = phase != link_.phases().end() && phase->second == "connected";
    // Taken before the texts change, so a name event goes out only when the spoken text really
    // differs.
    const QString named = accessibleLabel();
    disc_->setGlyph(GlyphName::of(DeviceIcon::saved(device.icon)));
    disc_->setOn(connected);
    name_->setText(text(device.name));
    status_->setText(text(link_.statusLine(device.address)));
    button_->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    if (accessibleLabel() != named && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    // Repainting and the state event happen only on a change, since refresh runs at every link
    // change. The event marks only the selected flag as changed, and tools read the new value from
    // accessibleSelected.
    if (selected != selected_) {
        selected_ = selected;
        update();
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QString HeadphoneRow::accessibleLabel() const {
    return name_->text() + QStringLiteral(", ") + status_->text();
}

// Reports the normalised address, the form the pane compares with, and returns true even when no
// callback was given.
bool HeadphoneRow::accessiblePress() {
    if (pick_)
        pick_(normalizedAddress(address_));
    return true;
}

void HeadphoneRow::paintEvent(QPaintEvent*) {
    // With neither highlight nor focus there is nothing to draw; the row is otherwise transparent.
    if (!selected_ && !focusRing_->isShown())
        return;
    QPainter painter(this);
    if (selected_) {
        painter.save();
        // The first and last rows meet the box's rounded corners: the highlight keeps inside them.
        if (const QPainterPath outline = VDGroup::outlineFor(this); !outline.isEmpty()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipPath(outline);
        }
        painter.fillRect(rect(), VD::chip.resolve(this));
        painter.restore();
    }
    focusRing_->paint(painter);
}

void HeadphoneRow::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms the click; a press with any other button clears it.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void HeadphoneRow::mouseReleaseEvent(QMouseEvent* event) {
    // The whole rectangle counts, empty space included; the button takes its own clicks.
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared whatever the outcome, so a press that is dragged out of the row and released there
    // does not pick.
    pressed_ = false;
    event->accept();
    if (click && pick_)
        pick_(normalizedAddress(address_));
}

void HeadphoneRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Any modifier other than the keypad one, such as Shift with Space, leaves the key to the
        // base class; keypad Enter still picks.
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        accessiblePress();
        event->accept();
        return;
    default:
        break;
    }
    // Arrows belong to the list the row stands in.
    QWidget::keyPressEvent(event);
}

// --- the pane ---

HeadphonesPane::HeadphonesPane(AgentLink& link, QWidget* parent)
    : QWidget(parent), link_(link), stack_(new PaneStack), body_(new QWidget),
      column_(new QVBoxLayout(body_)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(stack_);
    // The box, the caption and the options come and go on their own: they stand in one row of the stack,
    // spaced as the stack spaces its rows.
    body_->setAttribute(Qt::WA_TranslucentBackground);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The stack holds only body_; everything the pane shows is laid out in column_.
    stack_->add(body_);
    // Every link change refreshes the pane; the first refresh runs here, so the pane is filled
    // before it is shown.
    connect(&link_, &AgentLink::changed, this, &HeadphonesPane::refresh);
    refresh();
}

// The selection is matched by normalised address. A selection that is no longer in the list falls
// back to the first device, and selection_ itself is left as it is.
std::optional<DeviceSetting> HeadphonesPane::currentDevice() const {
    const std::vector<DeviceSetting>& devices = link_.devices();
    if (selection_)
        for (const DeviceSetting& device : devices)
            if (normalizedAddress(device.address) == *selection_)
                return device;
    if (devices.empty())
        return std::nullopt;
    return devices.front();
}

HeadphonesPane::Shape HeadphonesPane::shape() const {
    Shape shape{Shape::Kind::devices, {}};
    const std::string& access = link_.bluetoothAccess();
    // Any access value but "allowed" shows the permission row. "denied" gets the Settings variant;
    // anything else, including an unknown value, gets the Allow variant. The addresses stay empty
    // then, so list changes cause no rebuild.
    if (access != "allowed")
        shape.kind = access == "denied" ? Shape::Kind::denied : Shape::Kind::access;
    else if (link_.devices().empty())
        shape.kind = Shape::Kind::empty;
    else
        for (const DeviceSetting& device : link_.devices())
            shape.addresses.push_back(device.address);
    return shape;
}

void HeadphonesPane::rebuildGroup(const Shape& shape) {
    // The old box stays until the new one is arranged, so that a focused control in it can hand
    // the keyboard over.
    QWidget* old = group_;
    firstRow_ = nullptr;
    // Cleared first, so that refresh never reaches rows of the old box.
    rows_.clear();

    QList<QWidget*> content;
    switch (shape.kind) {
    case Shape::Kind::access:
    case Shape::Kind::denied: {
        const bool denied = shape.kind == Shape::Kind::denied;
        auto* ask = new VDButton(denied ? QStringLiteral("Open Settings") : QStringLiteral("Allow"),
                                 smallButton(VDButtonStyle::Variant::secondary),
                                 [this] { link_.sendCommand("requestBluetooth"); });
        ask->setObjectName(QStringLiteral("bluetooth"));
        firstRow_ = new VDRow(GlyphName::head, QStringLiteral("Bluetooth"),
                              denied ? QStringLiteral("Turned off for Tonwell. Switch it on under Privacy & "
                                                      "Security › Bluetooth.")
                                     : QStringLiteral("Tonwell uses it to find and connect your headphones. "
                                                      "Nothing leaves your Mac."),
                              ask);
        content << firstRow_;
        break;
    }
    case Shape::Kind::empty:
        firstRow_ = new VDRow(GlyphName::head, QStringLiteral("No headphones yet"),
                              QStringLiteral("Add the ones you use. Each gets its own icon in the menu bar."),
                              nullptr);
        content << firstRow_;
        break;
    case Shape::Kind::devices:
        for (const DeviceSetting& device : link_.devices()) {
            // Rules go only between rows. For example, three devices give row, rule, row, rule,
            // row.
            if (!rows_.isEmpty())
                content << new VDRule(0);
            auto* row = new HeadphoneRow(link_, device, [this](const std::string& key) { pick(key); });
            rows_ << row;
            content << row;
        }
        break;
    }
    // One rule always separates the content from the add and remove bar, whatever the kind.
    content << new VDRule(0);

    auto* bar = new QWidget;
    bar->setAttribute(Qt::WA_TranslucentBackground);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(8);
    add_ = new VDButton(QStringLiteral("Add…"), smallButton(VDButtonStyle::Variant::secondary),
                        [this] { openAddMenu(); });
    remove_ = new VDButton(QStringLiteral("Remove"), smallButton(VDButtonStyle::Variant::plain),
                           [this] { removeCurrent(); });
    add_->setObjectName(QStringLiteral("add"));
    remove_->setObjectName(QStringLiteral("remove"));
    line->addWidget(add_, 0, Qt::AlignVCenter);
    line->addWidget(remove_, 0, Qt::AlignVCenter);
    line->addStretch(1);
    content << bar;

    group_ = new VDGroup(content);
    shape_ = shape;
    arrange();
    // A control that had the keyboard keeps it in the new box, or hands it to a neighbour there.
    if (old)
        handOnKeyboard({old}, {group_});
    // Deleted only after the handover, so the focused widget still exists while the keyboard
    // moves.
    discard(old);
}

void HeadphonesPane::refresh() {
    const KeyboardHold hold(stack_);
    const Shape now = shape();
    // On the first call or with a different shape, the box is rebuilt; otherwise the rows are
    // updated in place and keep their focus.
    if (!shape_ || *shape_ != now)
        rebuildGroup(now);

    const std::optional<DeviceSetting> current = currentDevice();
    const std::string currentKey = current ? normalizedAddress(current->address) : std::string();
    const std::vector<DeviceSetting>& devices = link_.devices();
    // This loop runs over no rows while the box shows the permission row or the empty row.
    for (qsizetype i = 0; i < rows_.size() && std::size_t(i) < devices.size(); ++i) {
        const DeviceSetting& device = devices[std::size_t(i)];
        // The highlight needs at least two saved devices; a lone device is never highlighted,
        // although it is current.
        rows_[i]->refresh(device, devices.size() >= 2 && normalizedAddress(device.address) == currentKey);
    }

    // Adding needs the permission. Removing needs a current device, and there is one whenever
    // anything is saved.
    add_->setEnabled(link_.bluetoothAccess() == "allowed");
    remove_->setEnabled(current.has_value());
    // Assistive tools hear what will go, "Remove " followed by the device's name.
    renameForAccessibility(remove_,
                           QStringLiteral("Remove ") +
                               (current ? text(current->name) : QStringLiteral("the selected device")));

    // Below the box: the current device's name and options. The options stay while the same saved
    // address is current, so that their state (a recording under way) lasts; another device gets new ones.
    if (!current) {
        // The layout is rearranged only when something was shown, so repeated refreshes with no
        // devices change nothing.
        if (label_ || options_) {
            discard(label_);
            discard(options_);
            label_ = nullptr;
            options_ = nullptr;
            labelText_.clear();
            arrange();
        }
        return;
    }
    bool rearrange = false;
    // A rename makes a new caption; the same text keeps the old one.
    if (!label_ || labelText_ != text(current->name)) {
        discard(label_);
        labelText_ = text(current->name);
        label_ = new GroupLabel(labelText_);
        rearrange = true;
    }
    DeviceOptions* old = nullptr;
    // This compares the addresses as stored, not normalised. The same device gets setDevice, so
    // its options keep their state.
    if (options_ && options_->device().address == current->address) {
        options_->setDevice(*current);
    } else {
        old = options_;
        options_ = new DeviceOptions(link_, *current);
        rearrange = true;
    }
    if (rearrange)
        arrange();
    // In the pane now, the new options can take the keyboard that one of the old had.
    if (old)
        handOnKeyboard({old}, {options_});
    discard(old);
}

void HeadphonesPane::arrange() {
    // Taking the items out deletes only the layout items; the widgets stay and are added back, so
    // the order is always box, caption, options.
    while (QLayoutItem* item = column_->takeAt(0))
        delete item;
    column_->addWidget(group_);
    if (label_ && options_) {
        column_->addSpacing(PaneStack::spacing);
        column_->addWidget(label_);
        // A caption stands closer to the box it names.
        column_->addSpacing(PaneStack::spacing + GroupLabel::bottomPadding);
        column_->addWidget(options_);
    }
}

void HeadphonesPane::keyPressEvent(QKeyEvent* event) {
    // Up gives -1, Down gives 1, and any other key gives 0.
    const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
    qsizetype at = -1;
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i]->hasFocus())
            at = i;
    // Keys other than the arrows, arrows while no row has focus, and arrows with modifiers all go
    // to the base class.
    if (step == 0 || at < 0 || event->modifiers() & ~Qt::KeypadModifier)
        return QWidget::keyPressEvent(event);
    // The index is clamped, so Up on the first row and Down on the last stay put. With three rows,
    // Down from index 2 gives clamp(3, 0, 2) = 2.
    rows_[std::clamp<qsizetype>(at + step, 0, rows_.size() - 1)]->setFocus(Qt::OtherFocusReason);
    event->accept();
}

void HeadphonesPane::pick(const std::string& address) {
    // The refresh highlights the picked row and, for another device, replaces the options below
    // the box.
    selection_ = address;
    refresh();
}

QMenu* HeadphonesPane::makeAddMenu() {
    auto* menu = new QMenu;
    applyMenuLook(*menu);
    // Saved addresses are normalised so they compare with the paired list's addresses.
    std::set<std::string> saved;
    for (const DeviceSetting& device : link_.devices())
        saved.insert(normalizedAddress(device.address));
    bool any = false;
    for (const AgentLink::PairedDevice& candidate : link_.paired()) {
        // Published addresses are normalised already.
        if (saved.count(candidate.address))
            continue;
        any = true;
        menu->addAction(new VDMenuItem(
            text(candidate.name),
            GlyphName::of(DeviceIcon::guess(candidate.name)).image(16, Qt::black, true, 1.6),
            [pane = QPointer<HeadphonesPane>(this), address = candidate.address, name = candidate.name] {
                if (pane)
                    pane->add(address, name);
            },
            menu));
    }
    // When every paired device is saved, or none is paired, a disabled line says so.
    if (!any) {
        QAction* none = menu->addAction(menuText(QStringLiteral("No other paired headphones or speakers")));
        none->setEnabled(false);
    }
    menu->addSeparator();
    menu->addAction(new VDMenuItem(
        QStringLiteral("Pair a New Device…"), QIcon(),
        [&workspace = link_.facilities().workspace] { workspace.openURL(bluetoothSettingsURL); }, menu));
    return menu;
}

void HeadphonesPane::openAddMenu() {
    // Built anew at every click and gone when it closes.
    QMenu* menu = makeAddMenu();
    // The menu is deleted once it closes, and it pops up at the mouse, not at the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

void HeadphonesPane::add(const std::string& address, const std::string& name) {
    link_.settings().addDevice(address, name);
    // The new device becomes the selection, in the normalised form the paired list gives.
    selection_ = address;
    finishWrite(link_);
}

void HeadphonesPane::removeCurrent() {
    const std::optional<DeviceSetting> current = currentDevice();
    if (!current)
        return;
    link_.settings().removeDevice(current->address);
    // The selection is dropped, so the first remaining device becomes current after the write.
    selection_.reset();
    finishWrite(link_);
}

} // namespace tw
