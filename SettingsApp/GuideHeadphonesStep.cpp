/*
 * Builds the headphones step of the welcome guide. Its rows ask for Bluetooth access, point to
 * Bluetooth Settings or list paired devices with a switch each, and its buttons move on and
 * connect the first saved device. refresh reduces the agent's published state to a RowsShape and
 * an ActionsShape and rebuilds the rows or the buttons only when that shape differs from the last
 * one built. Connection text and switch positions are then updated in place. A device switch
 * writes the shared settings directly; connecting is sent to the agent as a command.
 */
#include "SettingsApp/GuideHeadphonesStep.h"

#include "Platform/Workspace.h"
#include "SettingsApp/PaneScaffolding.h"
#include "Shared/DeviceIcon.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSwitch.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace tw {

namespace {

const char* const bluetoothSettingsURL = "x-apple.systempreferences:com.apple.BluetoothSettings";

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The scroll indicator of a list in a box: a thin capsule over the track where the style places the
// knob, so that it is grabbed where it is drawn.
class ScrollIndicator : public QScrollBar {
public:
    ScrollIndicator() : QScrollBar(Qt::Vertical) {
        setAttribute(Qt::WA_TranslucentBackground);
        followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The knob comes from the style, so the capsule is drawn where the style lets it be
        // grabbed.
        const QRect knob =
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        QColor colour = VD::inkMuted.resolve(this);
        colour.setAlphaF(0.5);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = 6;
        // 6 points wide, centred, inset 3 at each end but never shorter than it is wide: a
        // 10-point knob still draws 6 tall.
        KitPainter::fill(painter,
                         KitPainter::capsule(QRectF((this->width() - width) / 2, knob.top() + 3.0, width,
                                                    std::max(knob.height() - 6.0, width))),
                         colour);
    }
};

} // namespace

GuideHeadphonesStep::GuideHeadphonesStep(GuideStepContext& context)
    : GuideStepScreen(
          context, OnboardingStep::headphones, QStringLiteral("Pick your headphones"),
          QStringLiteral("Each gets its own icon in the menu bar. Click it to connect; click again "
                         "to disconnect.")) {
    refresh();
}

VDSwitch* GuideHeadphonesStep::deviceSwitch(const std::string& address) const {
    // Linear search; null when the address has no switch in the current rows.
    for (const auto& [key, toggle] : switches_)
        if (key == address)
            return toggle;
    return nullptr;
}

bool GuideHeadphonesStep::isSaved(const std::string& address) const {
    // Published addresses are normalised; saved ones may be stored in another form.
    for (const DeviceSetting& device : link_.devices())
        if (normalizedAddress(device.address) == address)
            return true;
    return false;
}

GuideHeadphonesStep::RowsShape GuideHeadphonesStep::rowsShape() const {
    const std::string& access = link_.bluetoothAccess();
    // Any access value other than allowed and denied shows the Allow row.
    if (access != "allowed")
        return {access == "denied" ? RowsShape::Kind::denied : RowsShape::Kind::ask, {}};
    RowsShape shape{RowsShape::Kind::paired, {}};
    for (const AgentLink::PairedDevice& device : link_.paired())
        shape.devices.emplace_back(device.address, device.name);
    // Access allowed but nothing paired gets its own row pointing to Bluetooth Settings.
    if (shape.devices.empty())
        shape.kind = RowsShape::Kind::nonePaired;
    return shape;
}

GuideHeadphonesStep::ActionsShape GuideHeadphonesStep::actionsShape() const {
    const std::vector<DeviceSetting>& devices = link_.devices();
    // Continue appears once any device is saved. The connect button needs a saved device and
    // allowed access.
    ActionsShape shape{!devices.empty(), std::nullopt, false};
    if (devices.empty() || link_.bluetoothAccess() != "allowed")
        return shape;
    const auto entry = link_.phases().find(normalizedAddress(devices.front().address));
    // A device with no published phase counts as disconnected.
    const std::string phase = entry == link_.phases().end() ? "disconnected" : entry->second;
    // Disconnecting also shows "Connecting…", and the button is disabled while busy.
    shape.busy = phase == "connecting" || phase == "disconnecting";
    shape.connect = shape.busy             ? QStringLiteral("Connecting…")
                    : phase == "connected" ? QStringLiteral("Disconnect")
                                           : QStringLiteral("Connect");
    return shape;
}

void GuideHeadphonesStep::rebuildRows(const RowsShape& shape) {
    // The lookups are emptied before the new widgets are made, so deviceSwitch and refresh never
    // reach rows from the previous shape.
    switches_.clear();
    pairedRows_.clear();
    scroll_ = nullptr;
    QList<QWidget*> rows;
    switch (shape.kind) {
    case RowsShape::Kind::ask:
    case RowsShape::Kind::denied: {
        const bool denied = shape.kind == RowsShape::Kind::denied;
        // The agent decides what either title means: the prompt, or the privacy pane once denied.
        auto* ask =
            new VDButton(denied ? QStringLiteral("Open Settings") : QStringLiteral("Allow"),
                         VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::xs, false),
                         [this] { link_.sendCommand("requestBluetooth"); });
        ask->setObjectName("guide-bluetooth");
        rows << new VDRow(GlyphName::head, QStringLiteral("Bluetooth"),
                          denied
                              ? QStringLiteral("Turned off for Tonwell. Switch it on in Privacy & Security, "
                                               "then come back.")
                              : QStringLiteral("Used to connect your headphones and read their battery. "
                                               "Nothing leaves your Mac."),
                          ask);
        break;
    }
    case RowsShape::Kind::nonePaired: {
        auto* open =
            new VDButton(QStringLiteral("Open"),
                         VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::xs, false),
                         [this] { link_.facilities().workspace.openURL(bluetoothSettingsURL); });
        open->setObjectName("guide-open-bluetooth");
        // The agent republishes the paired list every few seconds while the guide runs.
        rows << new VDRow(GlyphName::head, QStringLiteral("No headphones paired yet"),
                          QStringLiteral("Pair them in Bluetooth Settings. This list updates on its own."),
                          open);
        break;
    }
    case RowsShape::Kind::paired: {
        auto* list = new QWidget;
        list->setAttribute(Qt::WA_TranslucentBackground);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const auto& [address, name] : shape.devices) {
            // A rule goes between rows, never before the first; pairedRows_ is empty only on the
            // first pass.
            if (!pairedRows_.empty())
                column->addWidget(new VDRule(0));
            // Starts at the saved state; refresh keeps it there afterwards.
            auto* toggle = new VDSwitch(text("Use " + name + " with Tonwell"), isSaved(address));
            toggle->setObjectName(text("use-" + address));
            // Captures address and name by value, so the handler does not depend on the shape it
            // was built from.
            connect(toggle, &VDSwitch::clicked, this, [this, address, name](bool on) {
                if (on)
                    link_.settings().addDevice(address, name);
                else
                    link_.settings().removeDevice(address);
                finishWrite(link_);
            });
            auto* row = new VDRow(GlyphName::of(DeviceIcon::guess(name)), text(name),
                                  QStringLiteral("Not connected"), toggle);
            row->setObjectName(text("paired-" + address));
            column->addWidget(row);
            switches_.emplace_back(address, toggle);
            pairedRows_.emplace_back(address, row);
        }
        // Shorter lists sit in the box directly. Longer ones go into a scroll area of fixed
        // height.
        if (shape.devices.size() < scrollingFrom) {
            rows << list;
            break;
        }
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setAttribute(Qt::WA_TranslucentBackground);
        scroll->viewport()->setAutoFillBackground(false);
        // The list is resized with the viewport, so its width follows the box.
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBar(new ScrollIndicator);
        // Always shown, so that the list is seen to go on; it never scrolls sideways.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // The box's surface shows through; the scroll view would paint its own window colour.
        list->setAutoFillBackground(false);
        scroll->setFixedHeight(scrollHeight);
        scroll_ = scroll;
        rows << scroll;
        break;
    }
    }
    setRows(rows);
    // Stored after building, so the next refresh compares against what is on screen.
    rowsShape_ = shape;
}

void GuideHeadphonesStep::rebuildActions(const ActionsShape& shape) {
    QList<QWidget*> actions;
    // Both buttons advance; only the label and style say whether a device was saved.
    forward_ =
        shape.saved
            ? new VDButton(QStringLiteral("Continue"),
                           VDButtonStyle(VDButtonStyle::Variant::primary, VDButtonStyle::Size::sm, true),
                           [this] { goNext(); })
            : new VDButton(QStringLiteral("Skip for now"),
                           VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, false),
                           [this] { goNext(); });
    forward_->setObjectName("guide-forward");
    actions << forward_;
    // Cleared, so no pointer to a button from an earlier build survives when there is none now.
    connect_ = nullptr;
    if (shape.connect) {
        connect_ = new VDButton(
            *shape.connect, VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, false),
            [this] {
                // The first saved device, as saved.
                const std::vector<DeviceSetting>& devices = link_.devices();
                if (!devices.empty())
                    link_.sendCommand("toggle", {{"address", PlistValue(devices.front().address)}});
            });
        connect_->setObjectName("guide-connect");
        // Disabled while connecting or disconnecting, so the toggle is not sent twice.
        connect_->setEnabled(!shape.busy);
        actions << connect_;
    }
    setActions(actions);
    actionsShape_ = shape;
}

void GuideHeadphonesStep::refresh() {
    const RowsShape rows = rowsShape();
    // Comparing shapes keeps the widgets, including the switches and the scroll position, from
    // being rebuilt each time the agent publishes.
    if (!rowsShape_ || *rowsShape_ != rows)
        rebuildRows(rows);
    const ActionsShape actions = actionsShape();
    if (!actionsShape_ || *actionsShape_ != actions)
        rebuildActions(actions);

    // What changes without changing the rows: the connection shown and whether each device is saved.
    for (const AgentLink::PairedDevice& device : link_.paired()) {
        // Every paired device is checked against every row. Rows without a detail are left as they
        // are.
        for (const auto& [address, row] : pairedRows_)
            if (address == device.address && row->detail())
                row->setDetail(device.connected ? QStringLiteral("Connected")
                                                : QStringLiteral("Not connected"));
    }
    for (const auto& [address, toggle] : switches_)
        if (toggle->isOn() != isSaved(address))
            toggle->setOn(isSaved(address));
}

} // namespace tw
