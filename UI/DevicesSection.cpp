/*
 * Builds the panel's Devices section. It shows one DeviceRow per saved device, kept by address
 * across redraws. Below them it shows a refused row, an add row or an ask row, chosen by Bluetooth
 * authorisation. Each model generation change re-reads the saved devices into devices_, updates
 * the rows and refreshes each row with its setting. A DeviceRow shows the name, icon, status, a
 * connect button and battery cells, and opens the shared device menu. The add row lists paired
 * audio devices not yet saved, and the ask row requests Bluetooth access, bumping the model once
 * it is granted.
 */
#include "UI/DevicesSection.h"

#include "Core/Bluetooth/BluetoothAccess.h"
#include "Core/Log.h"
#include "Services/Services.h"
#include "Shared/DeviceIcon.h"
#include "Shared/Settings.h"
#include "UI/ActionItem.h"
#include "UI/DeviceMenu.h"
#include "UI/PanelMenu.h"
#include "UI/PanelModel.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/VDBattery.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDMenuRow.h"

#include <QBoxLayout>
#include <QMenu>
#include <set>
#include <stdexcept>

namespace tw {

namespace {

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

DeviceRow::DeviceRow(PanelModel& model, const DeviceSetting& device, QWidget* parent)
    : PanelRow(GlyphName::head, QString(), std::nullopt, false, false, {}, nullptr, parent), model_(model),
      device_(device), button_(new RowAction("Connect", {})),
      options_(new VDIconButton(GlyphName::dots, QString(), 24, [this] { openOptions(); })),
      cells_(new QWidget) {
    // The object name uses the address as saved, for example "device:" followed by it.
    setObjectName("device:" + text(device.address));
    // The row is kept while its address stays saved; the button acts on the address it shows.
    button_->setAction([this] { model_.s.bluetooth.toggle(device_.address); });
    addTrailing(button_);
    addTrailing(options_);

    cells_->setAttribute(Qt::WA_TranslucentBackground);
    auto* cells = new QHBoxLayout(cells_);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(12);
    // Each pair is a short and a long label. Their order of L, R, Case and Battery matches the
    // values array in refresh().
    const std::array<std::pair<const char*, const char*>, 4> names{
        {{"L", "Left"}, {"R", "Right"}, {"Case", "Case"}, {"Battery", "Battery"}}};
    for (std::size_t i = 0; i < cell_.size(); ++i) {
        // Each cell starts at 0 %, and refresh() hides it until a reading gives it a value.
        cell_[i] = new VDBattery(names[i].first, names[i].second, 0);
        cells->addWidget(cell_[i], 0, Qt::AlignVCenter);
    }
    cells->addStretch(1);
    setBelow(cells_);
    refresh(device);
}

std::optional<BatteryLevels> DeviceRow::shownReading() const {
    // Phase and battery readings are looked up under the normalised address.
    const std::string key = normalizedAddress(device_.address);
    const auto phase = model_.s.bluetooth.phase(key);
    // Only a connected device gets a reading. A disconnected, busy or unknown phase gives none, so
    // no cells show.
    if (!phase || phase->kind != BluetoothManager::Phase::Kind::connected)
        return std::nullopt;
    const auto& levels = model_.s.battery.levels();
    const auto found = levels.find(key);
    // A missing or stale reading also gives none.
    if (found == levels.end() || !found->second.isFresh(model_.s.machine.dispatch.date()))
        return std::nullopt;
    return found->second;
}

void DeviceRow::refresh(const DeviceSetting& device) {
    device_ = device;
    using Kind = BluetoothManager::Phase::Kind;
    const auto phase = model_.s.bluetooth.phase(normalizedAddress(device_.address));
    const bool connected = phase && phase->kind == Kind::connected;
    // Busy covers both connecting and disconnecting, and it disables the button.
    const bool busy = phase && (phase->kind == Kind::connecting || phase->kind == Kind::disconnecting);
    const std::optional<BatteryLevels> reading = shownReading();

    const QString name = text(device_.name);
    setGlyph(GlyphName::of(DeviceIcon::saved(device_.icon)));
    setTitle(name);
    // With a reading, its cells say the rest.
    setDetail(reading ? QString("Connected") : text(DeviceMenu::status(model_.s, device_)));
    setOn(connected);
    setHighlighted(connected);

    // "Connect" when not connected. When connected, "Use for Sound" for a "Connect Only" device,
    // otherwise "Disconnect".
    button_->setTitle(!connected ? "Connect" : device_.connectOnly ? "Use for Sound" : "Disconnect");
    button_->setEnabled(!busy);
    renameForAccessibility(options_, "Options for " + name);

    // A single battery is shown only for a device without earbuds.
    const std::array<std::optional<int>, 4> values{
        reading ? reading->left : std::nullopt, reading ? reading->right : std::nullopt,
        reading ? reading->caseLevel : std::nullopt,
        reading && !reading->left && !reading->right ? reading->single : std::nullopt};
    bool any = false;
    for (std::size_t i = 0; i < cell_.size(); ++i) {
        // A hidden cell keeps its old percent, which does not matter while it is hidden.
        if (values[i])
            cell_[i]->setPercent(*values[i]);
        cell_[i]->setVisible(values[i].has_value());
        any |= values[i].has_value();
    }
    // The whole strip hides when no cell has a value.
    cells_->setVisible(any);
}

std::vector<VDBattery*> DeviceRow::shownCells() const {
    std::vector<VDBattery*> shown;
    // isHidden reflects only the cell's own hidden flag, so this works even while the panel itself
    // is not shown.
    for (VDBattery* cell : cell_)
        if (!cell->isHidden())
            shown.push_back(cell);
    return shown;
}

void DeviceRow::openOptions() {
    QMenu* menu = PanelMenu::make();
    // The menu is built from device_, the setting from the last refresh.
    DeviceMenu::fill(*menu, model_.s, device_);
    PanelMenu::popUpAtMouse(menu);
}

DevicesSection::DevicesSection(PanelModel& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(this),
      refused_(new PanelRow(GlyphName::warning, "Bluetooth is off for Tonwell",
                            QString("Allow it to connect your headphones."), false, false)),
      add_(new VDMenuRow(GlyphName::plus, "Add Your Headphones…", std::nullopt,
                         [this] { addMenu(devices_); })),
      ask_(new PanelRow(GlyphName::head, "Add your headphones",
                        QString("Tonwell uses Bluetooth to connect them and read their battery."), false,
                        false)),
      askAction_(new RowAction("Add Headphones…", [this] { requestPermission(); })) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Closes the panel before opening the Bluetooth privacy URL.
    refused_->setBelow(new RowAction("Open Bluetooth Settings…", [this] {
        model_.close();
        model_.s.machine.workspace.openURL(bluetoothPrivacyURL);
    }));
    ask_->setBelow(askAction_);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new VDPanelLabel("Devices"));
    stack->addWidget(rows_.widget());
    stack->addWidget(refused_);
    stack->addWidget(add_);
    stack->addWidget(ask_);

    // Each generation change redoes the rows and the three authorisation rows.
    connect(&model_, &PanelModel::generationChanged, this, &DevicesSection::refresh);
    refresh();
}

void DevicesSection::refresh() {
    devices_ = model_.s.machine.settings.devices();
    QStringList addresses;
    for (const DeviceSetting& d : devices_)
        addresses << text(d.address);
    // The factory looks up the setting by address and gives a null row when none matches.
    rows_.update(addresses, [this](const QString& address) {
        for (const DeviceSetting& d : devices_)
            if (text(d.address) == address)
                return new DeviceRow(model_, d);
        return static_cast<DeviceRow*>(nullptr);
    });
    // New rows already refreshed in their constructor, but kept rows need the new setting.
    for (const DeviceSetting& d : devices_)
        rows_.row(text(d.address))->refresh(d);

    const bool saved = !devices_.empty();
    const BluetoothAuthorization authorization = model_.s.machine.bluetooth.authorization();
    // Refused means denied or restricted. Allowed is only allowedAlways, and any other state shows
    // the ask row.
    const bool refused = authorization == BluetoothAuthorization::denied ||
                         authorization == BluetoothAuthorization::restricted;
    const bool allowed = authorization == BluetoothAuthorization::allowedAlways;
    refused_->setVisible(refused);
    add_->setVisible(allowed);
    add_->setText(saved ? "Add Device…" : "Add Your Headphones…");
    // Asks the layout to re-measure the row after its text changes.
    add_->updateGeometry();
    ask_->setVisible(!refused && !allowed);
    // The ask row's wording depends on whether any device is already saved.
    ask_->setTitle(saved ? "Allow Bluetooth" : "Add your headphones");
    askAction_->setTitle(saved ? "Allow Bluetooth…" : "Add Headphones…");
}

void DevicesSection::requestPermission() {
    // The redraw that follows a grant shows the add row; a refusal arrives through the agent's refresh.
    try {
        // Registers a callback under the key "redrawPanel". The QPointer skips the bump if the
        // model is gone when access is granted.
        BluetoothAccess::shared().whenAllowed("redrawPanel", [model = QPointer<PanelModel>(&model_)] {
            if (model)
                model->bump();
        });
    } catch (const std::logic_error& e) {
        Log::error(std::string("bluetooth access is not set up: ") + e.what());
    }
}

void DevicesSection::fillAddMenu(QMenu& menu, const std::vector<DeviceSetting>& devices) {
    // Saved addresses are normalised before paired records are checked against them.
    std::set<std::string> saved;
    for (const DeviceSetting& d : devices)
        saved.insert(normalizedAddress(d.address));
    bool any = false;
    for (const BluetoothManager::Paired& record : model_.s.bluetooth.pairedAudioDevices()) {
        if (saved.count(record.address))
            continue;
        any = true;
        auto* item = new ActionItem(
            text(record.name), Qt::Unchecked, true, QString(),
            [&settings = model_.s.machine.settings, address = record.address, name = record.name] {
                settings.addDevice(address, name);
            },
            &menu);
        // The icon is guessed from the paired device's name.
        item->setIcon(GlyphName::of(DeviceIcon::guess(record.name)).image(16, Qt::black, true, 1.6));
        menu.addAction(item);
    }
    // With nothing to add, a disabled line says so.
    if (!any) {
        QAction* none = menu.addAction(menuText("No other paired headphones or speakers"));
        none->setEnabled(false);
    }
    menu.addSeparator();
    menu.addAction(new ActionItem(
        "Pair a New Device…", Qt::Unchecked, true, QString(),
        [model = QPointer<PanelModel>(&model_)] {
            if (!model)
                return;
            model->close();
            model->s.machine.workspace.openURL(bluetoothSettingsURL);
        },
        &menu));
}

void DevicesSection::addMenu(const std::vector<DeviceSetting>& devices) {
    QMenu* menu = PanelMenu::make();
    fillAddMenu(*menu, devices);
    PanelMenu::popUpAtMouse(menu);
}

} // namespace tw
