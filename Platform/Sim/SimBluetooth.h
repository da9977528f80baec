#pragma once

#include "Platform/Bluetooth.h"
#include "Platform/Sim/VirtualClock.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tw::sim {

// The simulated Mac's Bluetooth: paired devices whose connections take virtual time and follow a script,
// the permission with its prompt, and Bluetooth's power. A headphone's audio device is announced through
// the audio hook some time after its connection opens and withdrawn when it closes.
// On a virtual clock a blocking call takes virtual time on its serial queue; on a real main queue it
// sleeps on the worker thread. Either way its result is decided when it ends, from the state then:
// Bluetooth switched off meanwhile fails an open with `notReady`, an unpaired device with `noDevice`, a
// device that dropped meanwhile with `notFound`. Hooks and notifications always arrive on the main queue,
// each after its own delay, so they can overtake one another.
class SimBluetooth : public Bluetooth {
public:
    // What one open or close call does: its status and how long it blocks.
    struct Outcome {
        IOReturn status = ioreturn::success;
        double seconds = 0;
    };

    // A paired device and how it behaves.
    struct Headphone {
        std::string address; // as the system writes it
        std::string name;
        std::uint32_t majorClass = 4;
        double connectSeconds = 1.2;        // a successful open when nothing is scripted
        double closeSeconds = 0.3;          // a successful close when nothing is scripted
        std::vector<Outcome> firstAttempts; // outcomes of the first opens, before the default
        // When the audio device shows after the n-th connection opens (none: never); the last entry holds
        // for every later connection. {9, 0.8}: late the first time, in time after a reconnect.
        std::vector<std::optional<double>> audioAfter = {0.8};
        std::optional<double> dropsAfter; // each connection drops on its own after this long
        bool keepsLinkInSleep = false;    // stays connected while the machine sleeps
        bool connected = false;
    };

    // Named personalities.
    static Headphone quickHeadphone(std::string address, std::string name);    // 1.2 s, audio 0.8 s later
    static Headphone slowFirstAttempt(std::string address, std::string name);  // first open times out
    static Headphone noAudioHeadphone(std::string address, std::string name);  // audio device never shows
    static Headphone droppingHeadphone(std::string address, std::string name); // drops every 3 minutes
    static Headphone keyboard(std::string address, std::string name);          // not an audio device

    // Made on the main thread.
    explicit SimBluetooth(Dispatch& dispatch);
    ~SimBluetooth() override;

    // Bluetooth
    BluetoothDeviceRef deviceWithAddressString(const std::string& address) override;
    std::optional<std::vector<BluetoothDeviceRef>> pairedDevices() override;
    BluetoothNotificationRef registerForConnectNotifications(BluetoothNotificationHandler handler) override;
    BluetoothAuthorization authorization() const override { return authorization_; }
    std::unique_ptr<BluetoothCentralManager>
    makeCentralManager(SerialQueueRef queue, bool showPowerAlert,
                       std::function<void()> didUpdateState) override;

    // Steering face.
    void pair(Headphone headphone);
    void unpair(const std::string& address);
    void scriptConnect(const std::string& address, std::vector<Outcome> outcomes);
    void scriptClose(const std::string& address, std::vector<Outcome> outcomes);
    void setAudioAfter(const std::string& address, std::vector<std::optional<double>> perConnection);
    void connectOnItsOwn(const std::string& address);
    // The device drops its link, or fails an open in flight.
    void dropOnItsOwn(const std::string& address);
    void refuseDisconnectRegistration(const std::string& address, bool refuse = true);
    void refuseConnectRegistration(bool refuse = true) { refuseConnectRegistration_ = refuse; }
    // Notifications reach their handlers this long after the event (out-of-order delivery).
    void setNotificationDelay(double seconds) { notificationDelay_ = seconds; }
    // The next notifications of this kind for the device take these delays, one each, in order; later
    // ones the delay above. A late disconnect can so arrive after the next connect.
    enum class Notice { connect, disconnect };
    void delayNotifications(const std::string& address, Notice notice, std::vector<double> seconds);
    // The machine sleeps: every link drops but those of headphones that keep theirs, and opens in flight
    // fail. After waking the stack refuses opens with `notReady` for a while.
    void systemWillSleep();
    void systemDidWake();
    void setRefusalAfterWake(double seconds) { refusalAfterWake_ = seconds; }
    static constexpr double defaultRefusalAfterWake = 4.0;
    void setPowered(bool on);
    bool powered() const { return powered_; }
    // The user changes the permission in System Settings.
    void setAuthorization(BluetoothAuthorization authorization);
    // How the user will answer the permission prompt, and how long they take. Without an answer the prompt
    // stays open.
    void answerPrompt(BluetoothAuthorization answer, double afterSeconds);

    // Coupling to the audio hardware: called with the normalised address and the device name.
    using AudioHook = std::function<void(const std::string& address, const std::string& name, bool present)>;
    void setAudioHook(AudioHook hook) { audioHook_ = std::move(hook); }

    // Record face.
    struct Call {
        double time;
        std::string what;    // "open", "close"
        std::string address; // normalised
    };
    // The most recent calls (see RecentRecords.h).
    const std::vector<Call>& calls() const { return calls_; }
    std::vector<double> callTimes(const std::string& what, const std::string& address) const;
    void clearCalls() { calls_.clear(); }
    // Connect and disconnect notifications registered now.
    std::size_t registrationCount() const;
    bool isConnected(const std::string& address) const;
    bool audioPresent(const std::string& address) const;
    int centralManagersMade() const { return centralsMade_; }
    int promptsShown() const { return prompts_; }
    bool powerAlertRequested() const { return powerAlertRequested_; }

private:
    struct Record;
    struct Registration;
    struct Central;
    class Device;

    Record* find(const std::string& address);
    const Record* find(const std::string& address) const;
    IOReturn open(const std::string& key);
    IOReturn close(const std::string& key);
    void record(const std::string& what, const std::string& key);
    // False when the simulation went away during the call.
    bool block(double seconds);
    void drop(Record& record);
    void changeLink(const std::string& key, bool connected);
    // `deliverNow`: on the main queue already, at the moment the system would notify.
    void setConnected(Record& record, bool connected, bool deliverNow = false);
    void showAudio(Record& record);
    void notify(Record& record, bool connected, bool deliverNow);
    void updateCentrals();

    Dispatch& dispatch_;
    VirtualClock* clock_; // when the dispatch is virtual
    std::thread::id mainThread_;
    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<Record>> records_; // pairing order
    std::vector<std::shared_ptr<Registration>> registrations_;
    std::vector<std::weak_ptr<Central>> centrals_;
    std::vector<Call> calls_;
    AudioHook audioHook_;
    double notificationDelay_ = 0;
    double refusalAfterWake_ = defaultRefusalAfterWake;
    double refuseOpensUntil_ = 0;
    int powerOffs_ = 0;
    std::uint64_t nextSerial_ = 1;
    bool refuseConnectRegistration_ = false;
    bool powered_ = true;
    BluetoothAuthorization authorization_ = BluetoothAuthorization::allowedAlways;
    std::optional<std::pair<BluetoothAuthorization, double>> promptAnswer_;
    bool promptOpen_ = false;
    int centralsMade_ = 0;
    int prompts_ = 0;
    bool powerAlertRequested_ = false;
    LifetimeToken token_;
};

} // namespace tw::sim
