/*
 * Builds a simulated Mac for tests from simulated services that share one dispatch, wires them so
 * that a change in one reaches the others, and fills them from a JSON scenario or from test steps.
 * The constructor either owns a VirtualClock or runs on a given Dispatch, and `couple` then
 * installs the hooks through which power, Bluetooth, audio, workspace, players and System Settings
 * react to each other. `load` checks every number and list first (`checkNumbers`), then loads the
 * parts in a fixed order, turning JSON library errors into runtime_error. `step` bounds nesting,
 * then `prepare` turns each step into a deferred act, so a shape error refuses the whole step
 * before anything acts. Battery values live in a map under `batteryMutex_`, read by the registry
 * publisher and the profiler tool.
 */
#include "World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tw::sim {

namespace {
// The agent's own process ID: added to the process table at construction and made current there. A
// scenario's "agent.pid" replaces only the current ID, not this table entry.
constexpr ProcessID agentPid = 300;

// Turns a four-character name into the number `fourCC` gives, e.g. the default "bltn" for audio
// devices or "blue" for headphones. The length check also guards the four indexed reads below.
std::uint32_t transportCode(const std::string& text) {
    if (text.size() != 4)
        throw std::runtime_error("world description: transport \"" + text + "\" is not four characters");
    // The trailing zero makes the four characters a C string for `fourCC`.
    char code[5] = {text[0], text[1], text[2], text[3], 0};
    return fourCC(code);
}

// The value a scenario's name stands for.
template <class Value>
Value named(const std::map<std::string, Value>& values, const std::string& text, const char* what) {
    // Shared by the name lookups: an unknown name throws with `what` and the text, e.g. `world
    // description: unknown modifier "fn"`.
    auto it = values.find(text);
    if (it == values.end())
        throw std::runtime_error(std::string("world description: unknown ") + what + " \"" + text + "\"");
    return it->second;
}

SimEventTaps::MediaKey mediaKeyNamed(const std::string& text) {
    using Key = SimEventTaps::MediaKey;
    // A function-local static, built once, on the first call.
    static const std::map<std::string, Key> keys{{"play", Key::play},
                                                 {"next", Key::next},
                                                 {"previous", Key::previous},
                                                 {"fast", Key::fast},
                                                 {"rewind", Key::rewind}};
    return named(keys, text, "media key");
}

// Unlike the other lookups, its refusal is worded as a step error: only the "bluetoothPermission"
// step uses it.
BluetoothAuthorization authorizationNamed(const std::string& text) {
    static const std::map<std::string, BluetoothAuthorization> names{
        {"notDetermined", BluetoothAuthorization::notDetermined},
        {"restricted", BluetoothAuthorization::restricted},
        {"denied", BluetoothAuthorization::denied},
        {"allowedAlways", BluetoothAuthorization::allowedAlways}};
    auto it = names.find(text);
    if (it == names.end())
        throw std::runtime_error("world step: unknown Bluetooth permission \"" + text + "\"");
    return it->second;
}

ActivationPolicy policyNamed(const std::string& text) {
    if (text == "regular")
        return ActivationPolicy::regular;
    if (text == "accessory")
        return ActivationPolicy::accessory;
    if (text == "prohibited")
        return ActivationPolicy::prohibited;
    throw std::runtime_error("world description: unknown activation policy \"" + text + "\"");
}

LoginItemStatus loginItemStatusNamed(const std::string& text) {
    static const std::map<std::string, LoginItemStatus> statuses{
        {"notRegistered", LoginItemStatus::notRegistered},
        {"enabled", LoginItemStatus::enabled},
        {"requiresApproval", LoginItemStatus::requiresApproval},
        {"notFound", LoginItemStatus::notFound}};
    return named(statuses, text, "login item status");
}

SimTextInputSources::Mode keyboardLayoutNamed(const std::string& text) {
    using Mode = SimTextInputSources::Mode;
    // "us" selects the layout mode; "none" and "noData" select the two modes without usable layout
    // data.
    static const std::map<std::string, Mode> modes{
        {"us", Mode::layout}, {"none", Mode::noLayout}, {"noData", Mode::noLayoutData}};
    return named(modes, text, "keyboard layout");
}

// A combination as the hot-key service takes it: a virtual key code and Carbon modifier bits by name.
std::pair<std::uint32_t, std::uint32_t> hotKeyCombination(const nlohmann::json& j) {
    // `at` throws a JSON exception when "keyCode" is missing, which `load` rewords as a
    // description error.
    const auto& code = j.at("keyCode");
    static const std::map<std::string, std::uint32_t> bits{
        {"command", 0x100}, {"shift", 0x200}, {"option", 0x800}, {"control", 0x1000}};
    std::uint32_t modifiers = 0;
    // Modifiers default to none. Each name ORs in its bit, so a repeated name changes nothing.
    for (const auto& name : j.value("modifiers", nlohmann::json::array()))
        modifiers |= named(bits, name.get<std::string>(), "modifier");
    // For a scenario's combinations `checkNumbers` already kept the key code within 0 to 65535, so
    // this conversion cannot wrap.
    return {code.get<std::uint32_t>(), modifiers};
}

// The numbers a scenario gives, each in the range a Mac could have. Outside it a rate or a time ends the
// agent or stalls it: a tap's IO period from a zero or negative rate, a sleep past the clock's range, a
// hold that schedules a repeat for every tenth of a second, a whole number past int's range.
struct Range {
    // Inclusive bounds: a value equal to `low` or `high` fits.
    double low;
    double high;
    // Demands a JSON integer: 50.0 is refused even where 50 fits.
    bool whole;
    bool orZero; // 0 stands for none: an activity that happens once
    const char* what;
    bool orNull = false; // null stands for none: a battery part the headphone does not report
};
// Each constant below names one check used in the table of `checkNumbers` or by `batteryFrom`;
// `what` completes the refusal's sentence.
constexpr Range rate{8000, 384000, false, false, "a rate from 8000 to 384000 Hz"};
constexpr Range time{0, 86400, false, false, "a time from 0 to 86400 s"};
constexpr Range hold{0, 60, false, false, "a hold from 0 to 60 s"};
constexpr Range period{0.1, 86400, false, true, "0 or a period from 0.1 to 86400 s"};
constexpr Range level{0, 1, false, false, "a level from 0 to 1"};
constexpr Range streams{0, 64, true, false, "a whole number from 0 to 64"};
// The top is int's maximum, so `get<int>` on a value that passed cannot overflow.
constexpr Range positive{1, std::numeric_limits<int>::max(), true, false,
                         "a whole number from 1 to 2147483647"};
// The last argument sets `orNull`: a battery part may be null.
constexpr Range percent{0, 100, true, false, "a whole percent from 0 to 100", true};
constexpr Range keyCode{0, 0xFFFF, true, false, "a key code from 0 to 65535"};

// Anything that is not a number becomes NaN, which fails every comparison and equals no zero, so
// it passes only as a null where `orNull` allows. Example for `period`: 0 fails the range but
// passes as `orZero`, 0.05 is refused, 60 passes.
bool fits(const nlohmann::json& value, const Range& range) {
    const double number = value.is_number() ? value.get<double>() : std::nan("");
    return (number >= range.low && number <= range.high && (!range.whole || value.is_number_integer())) ||
           (range.orZero && number == 0) || (range.orNull && value.is_null());
}

// The value at `path` ("delay", or "audio.delay" in an object of that name) in `object`; nullptr when not
// given.
const nlohmann::json* valueAt(const nlohmann::json& object, const std::string& path) {
    // Walks one key of the dotted path at a time: for "audio.delay" it looks up "audio", then
    // "delay" inside it. A non-object on the way, or a missing key, ends in nullptr, so such a
    // number is skipped rather than refused.
    const nlohmann::json* value = &object;
    for (std::size_t start = 0, dot = 0; dot != std::string::npos; start = dot + 1) {
        dot = path.find('.', start);
        // On the last key `dot` is npos, so the count is huge and substr takes the rest of the
        // path.
        const auto key = path.substr(start, dot - start);
        if (!value->is_object() || !value->contains(key))
            return nullptr;
        // The key is known to exist, so this const lookup finds it.
        value = &(*value)[key];
    }
    return value;
}

// A headphone's battery from its description: percent per part, each absent when not given. A step's
// percents are refused here; a scenario's were before any of it loaded.
World::Battery batteryFrom(const nlohmann::json& b) {
    // A part that is absent or null gives nullopt before `fits` is asked, so only a present number
    // is checked.
    auto level = [&](const char* key) -> std::optional<int> {
        if (!b.contains(key) || b[key].is_null())
            return std::nullopt;
        const auto& value = b[key];
        if (!fits(value, percent))
            throw std::runtime_error("world step: battery " + std::string(key) + " " + value.dump() +
                                     " is not " + percent.what);
        // Safe as int: `percent` allowed only whole numbers from 0 to 100.
        return value.get<int>();
    };
    // "registry" defaults to true: the battery shows in the registry unless the description says
    // false.
    return {level("left"), level("right"), level("case"), level("single"), b.value("registry", true)};
}

// Every number of the description, and every list the loader goes through, is checked before any of it
// loads, so that a refused one leaves no part of the scenario behind. A list written as an object would
// load each of its values unchecked. The other shapes are checked as each part loads.
void checkNumbers(const nlohmann::json& j) {
    // One key path of the description with the numbers checked in each element and the lists
    // nested within it.
    struct Part {
        const char* key; // a path from the object it is in
        bool list;
        // A list's elements are named by this key's value, when it has one.
        const char* nameKey;
        const char* what;
        std::vector<std::pair<const char*, const Range*>> numbers;
        std::vector<Part> lists; // within each element
    };
    // Each entry gives: key path, whether it is a list, the key that names an element in messages,
    // a label, numbers per element, inner lists. Inner lists with no numbers, such as a hot key's
    // "modifiers", are only checked to be lists.
    static const Part parts[] = {
        {"agent", false, nullptr, "agent", {{"pid", &positive}}, {}},
        {"audioDevices",
         true,
         "uid",
         "audio device",
         {{"sampleRate", &rate}, {"inputStreams", &streams}, {"outputStreams", &streams}},
         {}},
        {"headphones",
         true,
         "address",
         "headphone",
         {{"connectSeconds", &time},
          {"audio.sampleRate", &rate},
          {"audio.callSampleRate", &rate},
          {"audio.delay", &time},
          {"battery.left", &percent},
          {"battery.right", &percent},
          {"battery.case", &percent},
          {"battery.single", &percent}},
         {}},
        {"bluetooth", false, nullptr, "bluetooth", {{"refusesOpensAfterWake", &time}}, {}},
        {"apps", true, "bundleID", "app", {}, {{"helpers", true, "bundleID", "helper", {}, {}}}},
        {"players",
         true,
         "bundleID",
         "player",
         {{"track", &positive}, {"position", &time}, {"slowness", &time}},
         {}},
        {"systemProfiler", false, nullptr, "systemProfiler", {{"seconds", &time}}, {}},
        {"accessibility", false, nullptr, "accessibility", {{"grantAfter", &time}}, {}},
        {"hotKeys.taken",
         true,
         nullptr,
         "hot key",
         {{"keyCode", &keyCode}},
         {{"modifiers", true, nullptr, "modifier", {}, {}}}},
        {"systemSettings.accessibility", true, "bundleID", "System Settings app", {}, {}},
        {"mediaKeys", true, "key", "media key", {{"at", &time}, {"hold", &hold}}, {}},
        {"activity",
         true,
         "process",
         "activity of",
         {{"at", &time}, {"duration", &time}, {"every", &period}, {"level", &level}},
         {}},
    };
    // `where` names the element the part is in, empty at the top.
    auto check = [](auto& self, const Part& part, const nlohmann::json& in,
                    const std::string& where) -> void {
        // A part the description leaves out has nothing to check.
        const auto* value = valueAt(in, part.key);
        if (!value)
            return;
        auto element = [&](const nlohmann::json& object) {
            // The label names the element when it has a string name, e.g. `audio device "mic"`;
            // `dump` keeps the quotes.
            std::string at = part.what;
            if (part.nameKey && object.contains(part.nameKey) && object[part.nameKey].is_string())
                at += " " + object[part.nameKey].dump();
            for (const auto& [path, range] : part.numbers)
                if (const auto* number = valueAt(object, path); number && !fits(*number, *range))
                    throw std::runtime_error("world description: " + at + " " + path + " " + number->dump() +
                                             " is not " + range->what);
            for (const auto& inner : part.lists)
                self(self, inner, object, at);
        };
        // A single part is checked as one element; if it is not an object, `valueAt` finds none of
        // its numbers and its shape is left to loading.
        if (!part.list)
            return element(*value);
        // The rule from the comment above: a list given as an object is refused here.
        if (!value->is_array())
            throw std::runtime_error("world description: " + (where.empty() ? "" : where + " ") + part.key +
                                     " must be a list");
        for (const auto& each : *value)
            element(each);
    };
    // The lambda passes itself as `self` so that inner lists can recurse.
    for (const auto& part : parts)
        check(check, part, j, "");
}
} // namespace

// Owns a new VirtualClock with the default epoch; `clock()` then works.
World::World() : World(std::make_unique<VirtualClock>(), nullptr) {}

// Runs on an outside dispatch and owns no clock, so `clock()` throws unless `d` is itself a
// VirtualClock.
World::World(Dispatch& d) : World(nullptr, &d) {}

// `dispatch` binds to `*ownClock_` when no outside dispatch is given, so this needs `ownClock_` to
// be initialized before `dispatch`; likewise `accessibility` and `workspace` must be built before
// the services handed them.
World::World(std::unique_ptr<VirtualClock> own, Dispatch* d)
    : ownClock_(std::move(own)), dispatch(d ? *d : *ownClock_), workspace(dispatch), audio(dispatch),
      bluetooth(dispatch), power(dispatch), eventTaps(dispatch, accessibility), players(dispatch, workspace),
      tools(dispatch), loginItem(dispatch), hotKeys(dispatch), systemSettings(*this) {
    // The agent gets parent 1, as the launched apps do.
    processTable.add({agentPid, 1, "Tonwell"});
    processTable.setCurrentProcessID(agentPid);
    // Hooks capture `this` and call the members, so they are installed only once every member is
    // built.
    couple();
}

void World::couple() {
    // Bluetooth sleeps and wakes with the machine.
    power.setSystemHooks([this] { bluetooth.systemWillSleep(); }, [this] { bluetooth.systemDidWake(); });
    // A headphone's audio devices appear when the Bluetooth side says its link is up, and vanish with it.
    bluetooth.setAudioHook([this](const std::string& address, const std::string&, bool present) {
        if (present)
            audio.addHeadphoneAudio(address);
        else
            audio.removeHeadphoneAudio(address);
    });
    // Launching an installed app through the workspace goes through `launchApp`, so it gets a PID,
    // a process entry and its player's running state.
    workspace.setLauncher([this](const SimWorkspace::InstalledApp& app) {
        return launchApp(app.bundleIdentifier, app.activationPolicy);
    });
    // Quitting through the workspace removes the instance with everything `quitInstance` removes.
    workspace.setQuitter([this](ProcessID pid) { quitInstance(pid); });
    // A script told a player that did not run: it starts.
    players.setLauncher([this](const std::string& bundleID) {
        if (workspace.runningApplications(bundleID).empty())
            launchApp(bundleID);
    });
    // The registry reads batteries from the current state at each read.
    registry.setPublisher([this] { return publishedBatteries(); });
    tools.install(systemProfilerPath,
                  [this](const std::vector<std::string>& arguments) { return systemProfiler(arguments); });
    // The default behaviour sets only the run time; a scenario's "systemProfiler" part replaces
    // the whole behaviour.
    SimProcessRunner::Behaviour profiler;
    profiler.seconds = systemProfilerSeconds;
    tools.setBehaviour(systemProfilerPath, profiler);
    // A player that plays makes its app's audio client run its output.
    players.setPlayingHook([this](const std::string& bundleID, bool playing) {
        for (const auto& app : workspace.runningApplications(bundleID))
            setPlaying(app.pid, playing);
    });
    // System Settings opens at its addresses and shows what its switches stand for.
    workspace.setURLHandler([this](const std::string& url) { systemSettings.open(url); });
    // The first hook runs when the agent is prompted, the second when trust changes, so the
    // settings window shows the new state.
    accessibility.setHooks([this] { systemSettings.agentPrompted(); }, [this] { systemSettings.changed(); });
    loginItem.setChangeHook([this] { systemSettings.changed(); });
    // Opening the login item settings goes to the Login Items pane's address.
    loginItem.setOpenHook([this] {
        systemSettings.open(std::string(SimSystemSettings::scheme) +
                            "com.apple.LoginItems-Settings.extension");
    });
}

// Cancels every timer `load` and `scheduleActivity` kept. Ones not kept, such as an activity's
// end, check the lifetime token instead.
World::~World() {
    for (auto& work : scheduled_)
        work->cancel();
}

// Only a World whose dispatch is a VirtualClock, owned or given, has a clock to steer.
VirtualClock& World::clock() {
    auto* clock = dynamic_cast<VirtualClock*>(&dispatch);
    if (!clock)
        throw std::logic_error("this World runs on a real main queue");
    return *clock;
}

// Each call takes a new PID from `nextPid_`, so launching twice gives two instances.
ProcessID World::launchApp(const std::string& bundleID, ActivationPolicy policy) {
    RunningApplication app;
    app.pid = nextPid_++;
    app.bundleIdentifier = bundleID;
    app.activationPolicy = policy;
    if (const auto* installed = workspace.installed(bundleID)) {
        app.localizedName = installed->name;
        app.bundleURL = installed->path;
        app.iconPath = installed->iconPath;
    } else {
        // With no installed app the name is the last dotted part: "org.example.Player" gives
        // "Player"; with no dot, rfind's npos plus 1 is 0 and the whole identifier is kept.
        app.localizedName = bundleID.substr(bundleID.rfind('.') + 1);
    }
    processTable.add({app.pid, 1, app.localizedName});
    // Lets `pid` and `audioClient` find the app's bundle identifier by PID.
    bundleIDs_[app.pid] = bundleID;
    ProcessID pid = app.pid;
    workspace.addRunning(std::move(app));
    players.setRunning(bundleID, true);
    return pid;
}

// Quits every running instance of the identifier, then marks its player not running even when none
// ran.
void World::quitApp(const std::string& bundleID) {
    for (const auto& app : workspace.runningApplications())
        if (app.bundleIdentifier == bundleID)
            quitInstance(app.pid);
    players.setRunning(bundleID, false);
}

// An unknown PID changes nothing.
void World::quitInstance(ProcessID app) {
    auto running = workspace.runningApplication(app);
    if (!running)
        return;
    auto pids = processTable.descendants(app);
    // The app itself goes first, then every descendant the process table lists.
    pids.insert(pids.begin(), app);
    for (ProcessID p : pids) {
        // Repeats until the PID has no audio process object left, in case it had more than one.
        while (auto object = audio.processObject(p))
            audio.removeProcess(*object);
        processTable.remove(p);
        bundleIDs_.erase(p);
    }
    workspace.removeRunning(app);
    // The player stops counting as running only when no other instance of the same identifier
    // remains.
    if (running->bundleIdentifier && workspace.runningApplications(*running->bundleIdentifier).empty())
        players.setRunning(*running->bundleIdentifier, false);
    if (running->bundleIdentifier == SimSystemSettings::bundleIdentifier)
        systemSettings.appQuit();
}

// A helper is not a running application: it exists only in the process table under `parent` and in
// `bundleIDs_`, named by `name` or else by the identifier.
ProcessID World::startHelper(ProcessID parent, const std::string& bundleID, const std::string& name) {
    ProcessID pid = nextPid_++;
    processTable.add({pid, parent, name.empty() ? bundleID : name});
    bundleIDs_[pid] = bundleID;
    return pid;
}

// Reuses the PID's audio process object, or creates one, with an empty bundle identifier when the
// PID is unknown.
AudioObjectID World::audioClient(ProcessID pid) {
    if (auto object = audio.processObject(pid))
        return *object;
    auto it = bundleIDs_.find(pid);
    return audio.addProcess({pid, it == bundleIDs_.end() ? std::string() : it->second});
}

// Each of these three changes one side of the audio client and keeps the other as it is: output
// here, input below, the level with its frequency after that.
void World::setPlaying(ProcessID pid, bool playing) {
    AudioObjectID object = audioClient(pid);
    audio.setProcessRunning(object, audio.process(object)->runningInput, playing);
}

void World::setRecording(ProcessID pid, bool recording) {
    AudioObjectID object = audioClient(pid);
    audio.setProcessRunning(object, recording, audio.process(object)->runningOutput);
}

void World::setLevel(ProcessID pid, double level) {
    AudioObjectID object = audioClient(pid);
    audio.setProcessSignal(object, level, audio.process(object)->frequency);
}

// Any process registered with the identifier matches, helpers included.
std::optional<ProcessID> World::pid(const std::string& bundleID) const {
    for (const auto& [pid, id] : bundleIDs_)
        if (id == bundleID)
            return pid;
    return std::nullopt;
}

void World::setBattery(const std::string& address, Battery battery) {
    std::lock_guard lock(batteryMutex_);
    // The address is normalized, so different spellings of one address share one entry.
    batteries_[normalizedAddress(address)] = battery;
}

void World::clearBattery(const std::string& address) {
    std::lock_guard lock(batteryMutex_);
    batteries_.erase(normalizedAddress(address));
}

namespace {
struct PairedView {
    std::string address;
    std::string name;
    bool connected;
};

// Nothing paired (nullopt) gives an empty view; devices without an address are left out, and a
// missing name becomes empty.
std::vector<PairedView> pairedView(SimBluetooth& bluetooth) {
    std::vector<PairedView> result;
    for (const auto& device : bluetooth.pairedDevices().value_or(std::vector<BluetoothDeviceRef>{}))
        if (auto address = device->addressString())
            result.push_back({*address, device->name().value_or(""), device->isConnected()});
    return result;
}
} // namespace

// What the registry shows at the moment of a read: one service per connected headphone with values.
std::vector<SimRegistry::Service> World::publishedBatteries() {
    // The paired view is taken before the lock, so Bluetooth is queried without holding
    // `batteryMutex_`.
    auto paired = pairedView(bluetooth);
    std::lock_guard lock(batteryMutex_);
    std::vector<SimRegistry::Service> services;
    for (const auto& device : paired) {
        auto it = batteries_.find(normalizedAddress(device.address));
        // Skipped when the device is not connected, has no battery, or is kept out of the
        // registry.
        if (!device.connected || it == batteries_.end() || !it->second.inRegistry)
            continue;
        const Battery& b = it->second;
        PlistDictionary properties{{"Product", device.name}, {"DeviceAddress", device.address}};
        // Only parts with a value become properties; a headphone reporting just "single" gets only
        // BatteryPercentSingle.
        auto put = [&](const char* key, const std::optional<int>& value) {
            if (value)
                properties[key] = *value;
        };
        put("BatteryPercentLeft", b.left);
        put("BatteryPercentRight", b.right);
        put("BatteryPercentCase", b.caseLevel);
        put("BatteryPercentSingle", b.single);
        services.push_back({batteryServiceClass, std::move(properties)});
    }
    return services;
}

// The tool's JSON: connected devices with their battery values as "80%", the others with their address.
SimProcessRunner::Answer World::systemProfiler(const std::vector<std::string>& arguments) {
    // Any other argument list exits with status 1 and no output.
    if (arguments != std::vector<std::string>{"SPBluetoothDataType", "-json", "-detailLevel", "basic"})
        return {1, ""};
    auto paired = pairedView(bluetooth);
    std::lock_guard lock(batteryMutex_);
    auto connected = nlohmann::json::array();
    auto notConnected = nlohmann::json::array();
    for (const auto& device : paired) {
        // Each device is an object keyed by its name, as `{"name": {...}}`.
        nlohmann::json entry{{"device_address", device.address}, {"device_minorType", "Headphones"}};
        if (device.connected) {
            // Only connected devices show batteries, e.g. left 80 becomes
            // "device_batteryLevelLeft": "80%"; the single part is written as "Main".
            if (auto it = batteries_.find(normalizedAddress(device.address)); it != batteries_.end()) {
                auto put = [&](const char* key, const std::optional<int>& value) {
                    if (value)
                        entry[key] = std::to_string(*value) + "%";
                };
                put("device_batteryLevelLeft", it->second.left);
                put("device_batteryLevelRight", it->second.right);
                put("device_batteryLevelCase", it->second.caseLevel);
                put("device_batteryLevelMain", it->second.single);
            }
            connected.push_back({{device.name, entry}});
        } else {
            notConnected.push_back({{device.name, entry}});
        }
    }
    nlohmann::json bluetoothData{{"controller_properties", {{"controller_state", "attrib_on"}}}};
    // An empty section is left out rather than written as an empty list.
    if (!connected.empty())
        bluetoothData["device_connected"] = connected;
    if (!notConnected.empty())
        bluetoothData["device_not_connected"] = notConnected;
    nlohmann::json output{{"SPBluetoothDataType", nlohmann::json::array({bluetoothData})}};
    // Printed with an indent of 2 and a trailing newline.
    return {0, output.dump(2) + "\n"};
}

// After `at` seconds the activity occurs once; with `every` above 0 it then repeats through
// `dispatch.every` with no tolerance. Each occurrence turns the chosen sides on and, `duration`
// later, off: at 5 with duration 30, on at 5 and off at 35.
void World::scheduleActivity(const std::string& bundleID, bool output, bool input, double at, double duration,
                             double every, std::optional<double> level) {
    auto weak = token_.weak();
    auto occur = [this, weak, bundleID, output, input, duration, level] {
        if (!LifetimeToken::alive(weak))
            return;
        // The PID is looked up at each occurrence, so an app that is not running is skipped, not
        // launched.
        auto p = pid(bundleID);
        if (!p)
            return;
        // A level is applied only to an output activity.
        if (level && output)
            setLevel(*p, *level);
        auto set = [this, bundleID, output, input](bool on) {
            // Looked up again at the end: a relaunched app is turned off at its new PID, a quit
            // one is skipped.
            auto p = pid(bundleID);
            if (!p)
                return;
            if (output)
                setPlaying(*p, on);
            if (input)
                setRecording(*p, on);
        };
        set(true);
        dispatch.after(duration, [weak, set] {
            if (LifetimeToken::alive(weak))
                set(false);
        });
    };
    // The first firing is kept in `scheduled_`, and so is the repeating timer it starts, so the
    // destructor cancels both.
    scheduled_.push_back(dispatch.after(at, [this, weak, occur, every] {
        if (!LifetimeToken::alive(weak))
            return;
        occur();
        if (every > 0)
            scheduled_.push_back(dispatch.every(every, 0, occur));
    }));
}

// `checkNumbers` runs outside the try: its refusals are already worded. The parts then load in an
// order later parts rely on: devices before defaults, headphone audio described before pairing,
// apps before players that must run. A refusal after the check, such as an unknown name, leaves
// the parts before it loaded.
void World::load(const nlohmann::json& j) {
    checkNumbers(j);
    try {
        if (j.contains("agent"))
            processTable.setCurrentProcessID(j["agent"].value("pid", processTable.currentProcessID()));
        if (j.contains("audioRecording"))
            audio.setRecordingPermission(j["audioRecording"].get<bool>());

        for (const auto& d : j.value("audioDevices", nlohmann::json::array()))
            audio.addDevice({d.at("uid").get<std::string>(), d.value("name", d.at("uid").get<std::string>()),
                             transportCode(d.value("transport", "bltn")), d.value("inputStreams", 0),
                             d.value("outputStreams", 0), d.value("sampleRate", 48000.0)});

        if (j.contains("defaults")) {
            const auto& defaults = j["defaults"];
            // A key that is absent gives nullopt; a UID no loaded device has is refused.
            auto idOf = [&](const char* key) -> std::optional<AudioObjectID> {
                if (!defaults.contains(key))
                    return std::nullopt;
                auto uid = defaults[key].get<std::string>();
                auto id = audio.deviceID(uid);
                if (!id)
                    throw std::runtime_error("world description: no audio device \"" + uid + "\"");
                return id;
            };
            if (auto id = idOf("input"))
                audio.setDefaultInput(*id);
            if (auto id = idOf("output"))
                audio.setDefaultOutput(*id);
            if (auto id = idOf("systemOutput"))
                audio.setDefaultSystemOutput(*id);
        }

        for (const auto& h : j.value("headphones", nlohmann::json::array())) {
            // "audio" is optional; its name falls back to the headphone's name, then to its
            // address.
            const auto a = h.value("audio", nlohmann::json::object());
            HeadphoneAudio headphone;
            headphone.address = h.at("address").get<std::string>();
            headphone.name = a.value("name", h.value("name", headphone.address));
            headphone.transport = transportCode(a.value("transport", "blue"));
            headphone.microphone = a.value("microphone", true);
            headphone.sampleRate = a.value("sampleRate", 48000.0);
            headphone.callSampleRate = a.value("callSampleRate", headphone.callSampleRate);
            headphone.delay = a.value("delay", 0.8);
            headphone.takesDefault = a.value("takesDefault", true);
            audio.describeHeadphone(headphone);
            auto paired = SimBluetooth::quickHeadphone(headphone.address, h.value("name", headphone.address));
            // The same delay tells the Bluetooth side when the headphone's audio appears after its
            // link comes up.
            paired.audioAfter = {headphone.delay};
            paired.keepsLinkInSleep = h.value("keepsLinkInSleep", false);
            paired.connectSeconds = h.value("connectSeconds", paired.connectSeconds);
            bluetooth.pair(paired);
            if (h.contains("battery"))
                setBattery(headphone.address, batteryFrom(h["battery"]));
        }
        if (j.contains("bluetooth"))
            bluetooth.setRefusalAfterWake(
                j["bluetooth"].value("refusesOpensAfterWake", SimBluetooth::defaultRefusalAfterWake));

        for (const auto& a : j.value("apps", nlohmann::json::array())) {
            auto bundleID = a.at("bundleID").get<std::string>();
            auto policy = policyNamed(a.value("policy", "regular"));
            // Only an app with a "path" is installed; one without may still run.
            if (a.contains("path")) {
                SimWorkspace::InstalledApp app{bundleID, a.value("name", bundleID),
                                               a["path"].get<std::string>(), std::nullopt, policy};
                if (a.contains("icon"))
                    app.iconPath = a["icon"].get<std::string>();
                workspace.install(app);
            }
            if (!a.value("running", false))
                continue;
            ProcessID pid = launchApp(bundleID, policy);
            // Helpers start only under an app that runs, as children of its new PID.
            for (const auto& helper : a.value("helpers", nlohmann::json::array()))
                startHelper(pid, helper.at("bundleID").get<std::string>(), helper.value("name", ""));
        }

        for (const auto& p : j.value("players", nlohmann::json::array())) {
            auto bundleID = p.at("bundleID").get<std::string>();
            if (!SimPlayers::isPlayer(bundleID))
                throw std::runtime_error("world description: \"" + bundleID +
                                         "\" is not a scriptable player");
            players.setTrack(bundleID, p.value("track", 1), p.value("position", 0.0));
            players.setSlowness(bundleID, p.value("slowness", 0.0));
            players.refuseAutomation(bundleID, p.value("refused", false));
            auto stateName = p.value("state", "stopped");
            auto state = SimPlayers::stateNamed(stateName);
            if (!state)
                throw std::runtime_error("world description: unknown player state \"" + stateName + "\"");
            // Any state but stopped needs the player's app to be running already, so apps load
            // first.
            if (*state != SimPlayers::State::stopped && workspace.runningApplications(bundleID).empty())
                throw std::runtime_error("world description: \"" + bundleID + "\" must run to be " +
                                         stateName);
            players.setState(bundleID, *state);
        }

        if (j.contains("systemProfiler")) {
            const auto& p = j["systemProfiler"];
            SimProcessRunner::Behaviour behaviour;
            behaviour.seconds = p.value("seconds", systemProfilerSeconds);
            behaviour.hangs = p.value("hangs", false);
            // A failing tool exits with status 1 and prints nothing.
            if (p.value("fails", false)) {
                behaviour.exitStatus = 1;
                behaviour.output = "";
            }
            tools.setBehaviour(systemProfilerPath, behaviour);
        }

        if (j.contains("accessibility")) {
            const auto& a = j["accessibility"];
            accessibility.setTrusted(a.value("trusted", false));
            if (a.contains("grantAfter")) {
                auto weak = token_.weak();
                // Trust turns on after that many seconds, unless the World is gone by then.
                scheduled_.push_back(dispatch.after(a["grantAfter"].get<double>(), [this, weak] {
                    if (LifetimeToken::alive(weak))
                        accessibility.setTrusted(true);
                }));
            }
        }
        if (j.contains("loginItem")) {
            const auto& l = j["loginItem"];
            loginItem.setStatus(loginItemStatusNamed(l.value("status", "notRegistered")));
            loginItem.requireApproval(l.value("requiresApproval", false),
                                      l.value("approvalReportsError", false));
            if (l.contains("failNext"))
                loginItem.failNext(l["failNext"].get<std::string>());
        }
        if (j.contains("hotKeys")) {
            for (const auto& combination : j["hotKeys"].value("taken", nlohmann::json::array())) {
                auto [keyCode, modifiers] = hotKeyCombination(combination);
                hotKeys.takeByOtherApp(keyCode, modifiers);
            }
        }
        if (j.contains("systemSettings")) {
            // The name defaults to the bundle identifier and the switch to off; the other fields
            // take fixed values.
            for (const auto& app : j["systemSettings"].value("accessibility", nlohmann::json::array()))
                systemSettings.listForAccessibility({app.at("bundleID").get<std::string>(),
                                                     app.value("name", app.at("bundleID").get<std::string>()),
                                                     app.value("on", false),
                                                     true,
                                                     {},
                                                     false});
        }
        if (j.contains("keyboardLayout"))
            textInput.setMode(keyboardLayoutNamed(j["keyboardLayout"].get<std::string>()));
        if (j.contains("eventTap"))
            eventTaps.failCreation(j["eventTap"].value("failCreation", false));

        for (const auto& press : j.value("mediaKeys", nlohmann::json::array())) {
            auto key = mediaKeyNamed(press.at("key").get<std::string>());
            // A press defaults to a hold of 0.1 s at time 0.
            double hold = press.value("hold", 0.1);
            auto weak = token_.weak();
            scheduled_.push_back(dispatch.after(press.value("at", 0.0), [this, weak, key, hold] {
                if (LifetimeToken::alive(weak))
                    eventTaps.holdKey(key, hold);
            }));
        }

        for (const auto& act : j.value("activity", nlohmann::json::array()))
            scheduleActivity(
                act.at("process").get<std::string>(), act.value("output", true), act.value("input", false),
                act.value("at", 0.0), act.value("duration", 30.0), act.value("every", 0.0),
                act.contains("level") ? std::optional<double>(act["level"].get<double>()) : std::nullopt);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("world description: ") + e.what());
    }
}

// Unreadable files and parse errors are refused with the path; the loaded JSON then goes through
// `load` like any other.
void World::loadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("world description: cannot read " + path.string());
    nlohmann::json j;
    try {
        in >> j;
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("world description " + path.string() + ": " + e.what());
    }
    load(j);
}

void World::loadDefault(const std::filesystem::path& resourcesPath) {
    loadFile(resourcesPath / "World" / "default.json");
}

void World::loadScenario(const std::filesystem::path& resourcesPath) {
    // A set, non-empty TW_WORLD names the scenario file; an empty value counts as unset.
    if (const char* scenario = std::getenv("TW_WORLD"); scenario && *scenario)
        loadFile(scenario);
    else
        loadDefault(resourcesPath);
}

namespace {
// Whether arrays and objects nest in `value` no more than `levels` deep. A step comes from outside: this
// recursion stops at the limit, and everything that reads the step (acting on it, printing it in a refusal)
// recurses only once it passed.
bool nestsWithin(const nlohmann::json& value, int levels) {
    // Scalars always pass. With 1 level, [1, 2] passes, but [[1]] fails: the inner list is reached
    // with 0 levels left.
    if (!value.is_structured())
        return true;
    if (levels == 0)
        return false;
    return std::all_of(value.begin(), value.end(),
                       [levels](const nlohmann::json& each) { return nestsWithin(each, levels - 1); });
}
} // namespace

// How many registrations each service holds now, under fixed names.
std::map<std::string, std::size_t> World::footprint() const {
    return {{"mac.hotKeys", hotKeys.registered().size()},
            {"mac.audioListeners", audio.listenerCount()},
            {"mac.bluetoothRegistrations", bluetooth.registrationCount()},
            {"mac.powerObservers", power.observerCount()},
            {"mac.liveTaps", audio.liveTaps().size()}};
}

void World::step(const nlohmann::json& step) {
    if (!nestsWithin(step, maxStepDepth))
        throw std::runtime_error("world step: lists and objects nested more than " +
                                 std::to_string(maxStepDepth) + " deep");
    // The shape of every part is checked before any acts, so a malformed step changes nothing. What System
    // Settings refuses depends on its state when that part acts (an earlier one may open the pane it needs):
    // such a refusal in a list says which step it was and that those before it acted.
    std::vector<Work> acts;
    prepare(step, acts);
    // Acts run in order; only a runtime_error is reworded, and a lone act's error is rethrown as
    // it is.
    for (std::size_t i = 0; i < acts.size(); ++i) {
        try {
            acts[i]();
        } catch (const std::runtime_error& e) {
            if (acts.size() == 1)
                throw;
            std::string why = e.what();
            // The inner prefix is cut so it does not appear twice, e.g. `world step: step 2 of 3
            // in the list was refused, after the 1 before it acted: System Settings ...`.
            if (const std::string prefix = "world step: "; why.starts_with(prefix))
                why.erase(0, prefix.size());
            throw std::runtime_error("world step: step " + std::to_string(i + 1) + " of " +
                                     std::to_string(acts.size()) + " in the list was refused, " +
                                     (i == 0 ? std::string("and none acted")
                                             : "after the " + std::to_string(i) + " before it acted") +
                                     ": " + why);
        }
    }
}

nlohmann::json World::observation() const {
    // A default device that no longer exists shows as null.
    auto uid = [this](AudioObjectID id) {
        const auto* found = audio.device(id);
        return found ? nlohmann::json(found->uid) : nlohmann::json(nullptr);
    };
    nlohmann::json players = nlohmann::json::object();
    for (const char* id : {"com.apple.Music", "com.spotify.client"})
        players[id] = SimPlayers::stateName(this->players.status(id).state);
    auto sources = this->players.sources();
    // Only the last `observedScripts` sources are kept: with 5 sources and a limit of 3, the last
    // 3; with fewer, all.
    const auto kept = std::min(sources.size(), observedScripts);
    // "heard" is the output level on the current default output.
    return {{"defaultOutput", uid(audio.defaultOutput())},
            {"defaultInput", uid(audio.defaultInput())},
            {"heard", audio.outputLevel(audio.defaultOutput())},
            {"players", players},
            {"scripts", std::vector(sources.end() - long(kept), sources.end())}};
}

void World::prepare(const nlohmann::json& step, std::vector<Work>& acts) {
    // Lists are flattened recursively, so nested lists of steps become one sequence of acts;
    // `nestsWithin` has bounded the depth.
    if (step.is_array()) {
        for (const auto& each : step)
            prepare(each, acts);
        return;
    }
    if (!step.is_object() || step.size() != 1)
        throw std::runtime_error("world step: expected an object with one key");
    // The key is copied: an items() proxy dies with its statement.
    auto only = step.begin();
    const std::string name = only.key();
    const auto& value = only.value();
    Work act;
    // Values are read now, so a wrong type refuses the step before any act; the acts only capture
    // what was read.
    try {
        // The running app with this identifier, launched when none runs.
        auto app = [this](const std::string& id) {
            if (auto running = pid(id))
                return *running;
            return launchApp(id);
        };
        if (name == "connect") {
            act = [this, address = value.get<std::string>()] { bluetooth.connectOnItsOwn(address); };
        } else if (name == "drop") {
            act = [this, address = value.get<std::string>()] { bluetooth.dropOnItsOwn(address); };
        } else if (name == "battery") {
            auto address = value.at("address").get<std::string>();
            // With "clear": true the battery entry is removed; otherwise `batteryFrom` checks the
            // percents now.
            if (value.value("clear", false))
                act = [this, address] { clearBattery(address); };
            else
                act = [this, address, battery = batteryFrom(value)] { setBattery(address, battery); };
        } else if (name == "play" || name == "stop") {
            act = [this, app, id = value.get<std::string>(), on = name == "play"] {
                setPlaying(app(id), on);
            };
        } else if (name == "record" || name == "stopRecording") {
            act = [this, app, id = value.get<std::string>(), on = name == "record"] {
                setRecording(app(id), on);
            };
        } else if (name == "quit") {
            act = [this, id = value.get<std::string>()] { quitApp(id); };
        } else if (name == "sleep") {
            act = [this] { power.sleep(); };
        } else if (name == "wake") {
            act = [this] { power.wake(); };
        } else if (name == "mediaKey") {
            // Down then up at once, unlike a scenario's key press, which holds.
            act = [this, key = mediaKeyNamed(value.get<std::string>())] {
                eventTaps.keyDown(key);
                eventTaps.keyUp(key);
            };
        } else if (name == "bluetoothPermission") {
            act = [this, to = authorizationNamed(value.get<std::string>())] {
                bluetooth.setAuthorization(to);
            };
        } else if (name == "accessibility") {
            act = [this, trusted = value.get<bool>()] { accessibility.setTrusted(trusted); };
        } else if (name == "systemSettings") {
            // System Settings acts are pushed without the wrapper below, so they do not call
            // `changed` afterwards.
            acts.push_back(inSystemSettings(value));
            return;
        } else {
            throw std::runtime_error("world step: unknown step \"" + name + "\"");
        }
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("world step: \"" + name + "\" has a malformed value: " + e.what());
    }
    // A step may change what System Settings lists (a permission, a device's connection).
    acts.push_back([this, act = std::move(act)] {
        act();
        systemSettings.changed();
    });
}

// What the user does in System Settings. The step's shape is checked here; what the window refuses in the
// state it is in when the step acts (no such switch shown, another file) is refused then.
Work World::inSystemSettings(const nlohmann::json& value) {
    // Malformed errors are thrown now, while preparing; refused ones only when the act runs and
    // the window's state says no.
    auto malformed = [](const std::string& why) {
        return std::runtime_error("world step: \"systemSettings\" " + why);
    };
    auto refused = [](const std::string& why) {
        return std::runtime_error("world step: System Settings " + why);
    };
    // The first key present in the order open, switch, drop, move, close picks the action;
    // `allowOnly` then refuses any other key, so two actions in one object are refused.
    if (!value.is_object() || value.empty())
        throw malformed("needs an object with one action");
    auto has = [&](const char* key) { return value.contains(key); };
    auto allowOnly = [&](std::initializer_list<const char*> keys) {
        for (const auto& item : value.items()) {
            const auto& key = item.key(); // a name, not a binding: clang before 16 cannot capture one
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
                throw malformed("has an unexpected key \"" + key + "\"");
        }
    };
    if (has("open")) {
        allowOnly({"open"});
        const auto& url = value["open"];
        // Only addresses for which a pane exists are taken.
        if (!url.is_string() || !SimSystemSettings::paneFor(url.get<std::string>()))
            throw malformed("opens only \"" + std::string(SimSystemSettings::scheme) + "\" addresses");
        return [this, url = url.get<std::string>()] { workspace.openURL(url); };
    }
    if (has("switch")) {
        allowOnly({"switch", "on", "app"});
        const auto& which = value["switch"];
        auto pane =
            which.is_string() ? SimSystemSettings::switchPane(which.get<std::string>()) : std::nullopt;
        if (!pane)
            throw malformed("switch must be \"accessibility\", \"bluetoothPermission\", \"loginItem\" or "
                            "\"bluetooth\"");
        if (!has("on") || !value["on"].is_boolean())
            throw malformed("switch needs \"on\": true or false");
        if (has("app") && !value["app"].is_string())
            throw malformed("app must be a bundle identifier");
        // Without "app", the Bluetooth pane's switch is "bluetooth" and every other pane's is the
        // agent's.
        std::string id = *pane == SimSystemSettings::Pane::bluetooth
                             ? "bluetooth"
                             : SimSystemSettings::agentBundleIdentifier;
        if (has("app"))
            id = value["app"].get<std::string>();
        return [this, refused, pane = *pane, id, on = value["on"].get<bool>()] {
            if (!systemSettings.setSwitch(pane, id, on))
                throw refused("shows no switch for \"" + id + "\" in the pane " +
                              SimSystemSettings::rawValue(pane) + " now");
        };
    }
    if (has("drop")) {
        allowOnly({"drop"});
        if (!value["drop"].is_string())
            throw malformed("drop needs a file's path");
        return [this, refused, path = value["drop"].get<std::string>()] {
            if (!systemSettings.drop(path))
                throw refused("takes only the agent's bundle, dropped on the Accessibility list on screen");
        };
    }
    if (has("move")) {
        allowOnly({"move"});
        const auto& to = value["move"];
        // Exactly two numbers; only the position changes, the window's size is kept from its
        // current frame.
        if (!to.is_array() || to.size() != 2 || !to[0].is_number() || !to[1].is_number())
            throw malformed("move needs [x, y]");
        return [this, refused, x = to[0].get<double>(), y = to[1].get<double>()] {
            auto frame = systemSettings.frame();
            frame.x = x;
            frame.y = y;
            if (!systemSettings.setFrame(frame))
                throw refused("cannot move its window there, or it is not on screen");
        };
    }
    if (has("close")) {
        allowOnly({"close"});
        // Only the literal true is taken; false is refused.
        if (value["close"] != true)
            throw malformed("close needs true");
        return [this] { systemSettings.close(); };
    }
    // An object with none of the known actions.
    throw malformed("knows open, switch, drop, move and close");
}

} // namespace tw::sim
