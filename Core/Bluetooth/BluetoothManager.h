#pragma once

#include "Core/Footprint.h"
#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"
#include "Platform/Power.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// Why a connection was made. Only `user` and `wake` make the headphone the output.
enum class ConnectReason { user, wake, repair, external };
std::string caseName(ConnectReason reason);

// The one owner of the saved headphones' connection state: connects and disconnects on request, follows
// the system's notifications and polls, and handles sleep and wake.
class BluetoothManager {
public:
    struct Phase {
        enum class Kind { disconnected, connecting, connected, disconnecting, failed };
        Kind kind = Kind::disconnected;
        std::string message; // for `failed`

        static Phase disconnected() { return {Kind::disconnected, {}}; }
        static Phase connecting() { return {Kind::connecting, {}}; }
        static Phase connected() { return {Kind::connected, {}}; }
        static Phase disconnecting() { return {Kind::disconnecting, {}}; }
        static Phase failed(std::string message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };

    struct Paired {
        std::string address; // normalised
        std::string name;
        bool isConnected = false;
        bool operator==(const Paired&) const = default;
    };

    // What the manager reads of a saved device, read afresh at every use.
    struct SavedDevice {
        std::string address; // as stored
        std::string name;
        bool connectOnly = false;
        bool connectOnWake = false;
        bool disconnectOnSleep = false;
    };
    using SavedDevices = std::function<std::vector<SavedDevice>()>;

    // The platform interfaces must outlive the manager.
    BluetoothManager(Bluetooth& bluetooth, PowerNotifications& power, Dispatch& dispatch, SavedDevices saved);
    ~BluetoothManager();
    BluetoothManager(const BluetoothManager&) = delete;
    BluetoothManager& operator=(const BluetoothManager&) = delete;

    std::function<void()> onChange;
    std::function<void(const std::string& address, ConnectReason reason)> onConnected;
    std::function<void(const std::string& address)> onDisconnected;

    const std::map<std::string, Phase>& phase() const { return phase_; }
    std::optional<Phase> phase(const std::string& address) const;
    Footprint footprint() const;

    void start();
    void toggle(const std::string& address);
    void connect(const std::string& address, ConnectReason reason, int attempt = 1,
                 std::function<void(bool)> completion = {});
    void disconnect(const std::string& address, std::function<void()> completion = {});
    void refresh();
    std::vector<Paired> pairedAudioDevices();
    static std::string describe(IOReturn status);

    void deviceConnected(BluetoothNotification& note, const BluetoothDeviceRef& device);
    void deviceDisconnected(BluetoothNotification& note, const BluetoothDeviceRef& device);
    void willSleep();
    void didWake();

private:
    void set(const std::string& key, Phase phase);
    void settle(const std::string& key);
    void pollFast();
    void registerDisconnect(const std::string& key, const BluetoothDeviceRef& device);
    void markDisconnected(const std::string& key);
    // The normalised address of a notified device; none when it has no address.
    static std::optional<std::string> keyOf(const BluetoothDeviceRef& device);
    void connectResult(const std::string& key, ConnectReason reason, int attempt,
                       std::function<void(bool)> completion, std::optional<IOReturn> status,
                       BluetoothDeviceRef device);
    Phase::Kind kindOf(const std::string& key, bool& present) const;

    Bluetooth& bluetooth_;
    PowerNotifications& power_;
    Dispatch& dispatch_;
    SavedDevices saved_;
    std::map<std::string, Phase> phase_;
    SerialQueueRef queue_;
    BluetoothNotificationRef connectNote_;
    std::map<std::string, BluetoothNotificationRef> disconnectNotes_;
    CancellableRef poll_;
    double fastPollUntil_;
    CancellableRef fastPoll_;
    CancellableRef wakeWork_;
    ObserverTokenPtr sleepObserver_;
    ObserverTokenPtr wakeObserver_;
    LifetimeToken token_;
};

} // namespace tw
