/*
 * Builds the options of one saved device as two ruled groups of rows whose values come from
 * `bind`, which reads the matching entry of the stored device list and writes through `write`.
 * Switch rows and segmented controls are collected as they are made, so `refresh()` can re-read
 * them all; it runs on every `changed()` of the link and on `setDevice`. The shortcut recorder
 * instead shows the pane's copy of the device and writes its combo through the same `write` path.
 */
#include "SettingsApp/DeviceOptions.h"

#include "SettingsApp/ShortcutRecorder.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSegmented.h"

#include <QBoxLayout>

namespace tw {

namespace {

// Rows with a rule between every two.
QList<QWidget*> ruled(const QList<QWidget*>& rows) {
    // Three rows give row, rule, row, rule, row: a rule only before each row after the first.
    QList<QWidget*> content;
    for (QWidget* row : rows) {
        if (!content.isEmpty())
            content << new VDRule(0);
        content << row;
    }
    return content;
}

} // namespace

DeviceOptions::DeviceOptions(AgentLink& link, DeviceSetting device, QWidget* parent)
    : QWidget(parent), link_(link), device_(std::move(device)) {
    setAttribute(Qt::WA_TranslucentBackground);

    auto switchRow = [this](const QString& title, const std::optional<QString>& detail,
                            bool DeviceSetting::*field) {
        // The binding is made once per row; its getter reads the store each time the row asks.
        const VDBinding<bool> binding = bind(field);
        auto* row = new VDSwitchRow(title, detail, std::nullopt, binding.get, binding.set);
        switches_ << row;
        return row;
    };
    auto segmentedRow = [this](const QString& title, VDSegmented* control) {
        segmented_ << control;
        return new VDRow(std::nullopt, title, std::nullopt, control);
    };

    // Starts from the copy's shortcut; a recorded combo, or none, goes to the stored entry like
    // any other field.
    recorder_ = new ShortcutRecorder(
        device_.hotkey, [this](std::optional<HotkeyCombo> combo) { write(&DeviceSetting::hotkey, combo); },
        link_.facilities().textInput, link_.facilities().unicode);

    first_ = new VDGroup(ruled({
        switchRow("Show in the menu bar",
                  QStringLiteral("Click its icon to connect or disconnect; right-click "
                                 "for options."),
                  &DeviceSetting::showInMenuBar),
        segmentedRow(
            "Clicking the icon",
            new VDSegmented(QStringLiteral("Clicking the icon"), bind(&DeviceSetting::connectOnly),
                            std::vector<std::pair<bool, QString>>{{false, QStringLiteral("Toggles")},
                                                                  {true, QStringLiteral("Only connects")}})),
        segmentedRow("Icon", new VDSegmented(QStringLiteral("Icon"), icon(),
                                             std::vector<std::pair<DeviceIcon, QString>>{
                                                 {DeviceIcon::earbuds, QStringLiteral("Earbuds")},
                                                 {DeviceIcon::headphones, QStringLiteral("Headphones")},
                                                 {DeviceIcon::speaker, QStringLiteral("Speaker")}})),
        new VDRow(std::nullopt, QStringLiteral("Shortcut"),
                  QStringLiteral("Connects or disconnects from anywhere."), recorder_),
    }));
    second_ = new VDGroup(ruled({
        switchRow("Disconnect before the Mac sleeps", std::nullopt, &DeviceSetting::disconnectOnSleep),
        switchRow("Connect after it wakes", std::nullopt, &DeviceSetting::connectOnWake),
        switchRow("Keep music quality", QStringLiteral("Keep the Mac's microphone as the input."),
                  &DeviceSetting::pinInput),
    }));

    // Two boxes standing in the pane's stack, as far apart as the stack's rows.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(PaneStack::spacing);
    column->addWidget(first_);
    column->addWidget(second_);

    connect(&link_, &AgentLink::changed, this, &DeviceOptions::refresh);
}

VDBinding<DeviceIcon> DeviceOptions::icon() {
    const VDBinding<std::string> stored = bind(&DeviceSetting::icon);
    // Reading never rewrites the stored name; it changes only when the user picks an icon.
    return {[stored] { return DeviceIcon::saved(stored.get()); },
            [stored](const DeviceIcon& choice) { stored.set(std::string(choice.rawValue())); }};
}

void DeviceOptions::setDevice(const DeviceSetting& device) {
    // The new copy matters while the entry is missing and for the shortcut shown, so the rows and
    // recorder are refreshed at once.
    device_ = device;
    refresh();
}

std::optional<std::size_t> DeviceOptions::entry(const std::vector<DeviceSetting>& list) const {
    // The device's address is normalised once and compared with each entry's normalised address,
    // in list order.
    const std::string key = normalizedAddress(device_.address);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (normalizedAddress(list[i].address) == key)
            return i;
    return std::nullopt;
}

void DeviceOptions::refresh() {
    // Each switch re-reads its binding, so a value changed by the agent or another window shows
    // here.
    for (VDSwitchRow* row : switches_)
        row->refresh();
    for (VDSegmented* control : segmented_)
        control->update();
    // The shortcut of the pane's copy, not a fresh read.
    recorder_->setCombo(device_.hotkey);
}

} // namespace tw
