#pragma once

#include "Platform/Dispatch.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// A 32-bit status of the Bluetooth stack's blocking calls; 0 is success.
using IOReturn = std::int32_t;

namespace ioreturn {
inline constexpr IOReturn success = 0;
inline constexpr IOReturn error = static_cast<IOReturn>(0xe00002bcu);
inline constexpr IOReturn noDevice = static_cast<IOReturn>(0xe00002c0u);
inline constexpr IOReturn timeout = static_cast<IOReturn>(0xe00002d6u);
inline constexpr IOReturn offline = static_cast<IOReturn>(0xe00002d7u);
inline constexpr IOReturn notReady = static_cast<IOReturn>(0xe00002d8u);
inline constexpr IOReturn notFound = static_cast<IOReturn>(0xe00002f0u);
} // namespace ioreturn

// Lower-case with every ":" turned into "-": the one form addresses are compared in.
inline std::string normalizedAddress(std::string address) {
    std::transform(address.begin(), address.end(), address.begin(),
                   [](unsigned char c) { return c == ':' ? '-' : static_cast<char>(std::tolower(c)); });
    return address;
}

// A notification registration; `unregister` stops further deliveries.
class BluetoothNotification {
public:
    virtual ~BluetoothNotification() = default;
    virtual void unregister() = 0;
};
using BluetoothNotificationRef = std::shared_ptr<BluetoothNotification>;

class BluetoothDevice;
using BluetoothDeviceRef = std::shared_ptr<BluetoothDevice>;

// Handlers of connect and disconnect notifications; they run on the main queue.
using BluetoothNotificationHandler = std::function<void(BluetoothNotification&, BluetoothDeviceRef)>;

// One Bluetooth device as the system knows it. `openConnection` and `closeConnection` block until the
// stack answers, so they belong on a serial queue (the close before sleep excepted).
class BluetoothDevice {
public:
    virtual ~BluetoothDevice() = default;
    // The address as the system writes it, or none.
    virtual std::optional<std::string> addressString() const = 0;
    virtual std::optional<std::string> name() const = 0;
    // The major device class of the Bluetooth assigned numbers (4 is audio/video).
    virtual std::uint32_t deviceClassMajor() const = 0;
    virtual bool isConnected() const = 0;
    virtual IOReturn openConnection() = 0;
    virtual IOReturn closeConnection() = 0;
    // Calls `handler` when this device disconnects. Null when the system refuses the registration.
    virtual BluetoothNotificationRef
    registerForDisconnectNotification(BluetoothNotificationHandler handler) = 0;
};

// The user's answer to the Bluetooth privacy permission.
enum class BluetoothAuthorization { notDetermined, restricted, denied, allowedAlways };

// A central manager. While it lives the system reports its state (permission, power) to the handler
// given at its creation; creating the first one is what asks the user when nothing is decided yet.
class BluetoothCentralManager {
public:
    virtual ~BluetoothCentralManager() = default;
};

class Bluetooth {
public:
    virtual ~Bluetooth() = default;

    // The device for an address written with ":" or "-", in either case; null when none can be made.
    virtual BluetoothDeviceRef deviceWithAddressString(const std::string& address) = 0;
    // The paired devices in the system's order; none when the system gives no list.
    virtual std::optional<std::vector<BluetoothDeviceRef>> pairedDevices() = 0;
    // Calls `handler` for every device that connects. Null when refused.
    virtual BluetoothNotificationRef
    registerForConnectNotifications(BluetoothNotificationHandler handler) = 0;

    virtual BluetoothAuthorization authorization() const = 0;
    // `didUpdateState` runs on `queue` once soon after creation and again after every change of the
    // permission or of Bluetooth's power. `showPowerAlert` lets the system ask to switch Bluetooth on.
    virtual std::unique_ptr<BluetoothCentralManager>
    makeCentralManager(SerialQueueRef queue, bool showPowerAlert, std::function<void()> didUpdateState) = 0;
};

} // namespace tw
