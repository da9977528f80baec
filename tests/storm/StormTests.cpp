// The storm: both real programs on one simulated Mac, the settings window open on a display of the test's
// own, while the Mac changes every 100 ms through tonwell-world: headphones connect and drop, the machine
// sleeps and wakes, batteries change, apps start, play, record and quit, media keys are pressed, the
// permissions come and go. The mix is drawn from a fixed seed, so a run can be repeated.
//
// TW_STORM_SECONDS sets how long it blows (default 60), TW_STORM_SEED the seed (default 28). Afterwards
// both programs must still answer, no line outside the shared allow-list may have appeared, each program's
// resident memory must end within 10 % of its value once the storm has run its first stretch (a minute,
// or a quarter of a shorter storm), and once the Mac is brought to rest (every app quit, the headphones
// dropped) what the agent keeps must be back to what that rest explains. The figures are printed.
#include "Core/MediaKeys/PlayerTracker.h"
#include "Shared/DeviceSetting.h"
#include "tests/programs/BothPrograms.h"
#include "tests/programs/ProgramHarness.h"

#include <QProcess>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

namespace tw::programs {
namespace {

using nlohmann::json;

constexpr const char* buds = "4C:87:5D:1A:22:E0";
constexpr const char* arc = "AC:80:0A:6B:41:9F";
// The apps of the default scenario that make sound, and a meeting app that records.
constexpr std::array apps = {"com.apple.Music", "com.spotify.client", "com.fernway.browser.helper",
                             "com.fernway.browser", "us.zoom.xos"};

int environmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::max(1, std::atoi(text)) : fallback;
}

// Resident memory of a process in KiB; 0 when it is gone.
long residentKiB(unsigned pid) {
    std::istringstream status(host::readProcFile("/proc/" + std::to_string(pid) + "/status").value_or(""));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The next step of the storm. The Mac sleeps now and then and always wakes again a few seconds later.
class StepMix {
public:
    explicit StepMix(unsigned seed) : random_(seed) {}

    json next() {
        // mt19937's sequence is fixed by the standard; the distributions' are not, so none is used.
        const unsigned roll = random_() % 100;
        auto pick = [&](auto&& list) { return list[random_() % std::size(list)]; };
        const char* headphone = random_() % 2 ? buds : arc;
        if (asleep_ && (roll < 10 || ++stepsAsleep_ > 60)) {
            asleep_ = false;
            return {{"wake", true}};
        }
        if (roll < 10)
            return {{"connect", headphone}};
        if (roll < 16)
            return {{"drop", headphone}};
        if (roll < 18 && !asleep_) {
            asleep_ = true;
            stepsAsleep_ = 0;
            return {{"sleep", true}};
        }
        if (roll < 30) {
            if (random_() % 8 == 0)
                return {{"battery", {{"address", headphone}, {"clear", true}}}};
            const int level = int(random_() % 101);
            if (headphone == arc)
                return {{"battery", {{"address", arc}, {"single", level}}}};
            return {{"battery",
                     {{"address", buds},
                      {"left", level},
                      {"right", std::max(0, level - 4)},
                      {"case", int(random_() % 101)}}}};
        }
        if (roll < 50)
            return {{"play", pick(apps)}};
        if (roll < 62)
            return {{"stop", pick(apps)}};
        if (roll < 67)
            return {{"record", "us.zoom.xos"}};
        if (roll < 72)
            return {{"stopRecording", "us.zoom.xos"}};
        if (roll < 82)
            return {{"quit", pick(apps)}};
        if (roll < 92)
            return {{"mediaKey", pick(std::array{"play", "next", "previous", "fast", "rewind"})}};
        if (roll < 96)
            return {{"bluetoothPermission",
                     pick(std::array{"allowedAlways", "allowedAlways", "denied", "notDetermined"})}};
        return {{"accessibility", random_() % 3 != 0}};
    }

    bool asleep() const { return asleep_; }

private:
    std::mt19937 random_;
    bool asleep_ = false;
    int stepsAsleep_ = 0;
};

// What the agent keeps at rest, once every app has quit and both headphones have dropped, that the rest
// does not explain: none of what follows apps, taps, players or waiters; the registrations it held before
// the storm, no more; per headphone no more than one entry for each of the two paired ones (battery
// readings are kept once read); the media keys' history within its limit.
std::vector<std::string> unexplainedAtRest(const json& rest, const json& before) {
    if (!rest.is_object())
        return {"no footprint"};
    enum class Rule { none, asBefore, perHeadphone, history };
    static const std::map<std::string, Rule> rules = {
        {"volume.apps", Rule::none},
        {"volume.entries", Rule::none},
        {"volume.lastPlayed", Rule::none},
        {"volume.taps", Rule::none},
        {"volume.stopWork", Rule::none},
        {"volume.building", Rule::none},
        {"volume.generations", Rule::none},
        {"mac.liveTaps", Rule::none},
        {"monitor.processes", Rule::none},
        {"monitor.identities", Rule::none},
        {"monitor.processListeners", Rule::none},
        {"mediaKeys.playing", Rule::none},
        {"bluetoothAccess.waiting", Rule::none},
        {"bluetooth.disconnectNotes", Rule::none},
        {"switcher.repairing", Rule::none},
        {"pinner.corrections", Rule::none},
        {"delegate.hotkeys", Rule::none},
        {"mac.hotKeys", Rule::none},
        {"monitor.observers", Rule::asBefore},
        {"mac.audioListeners", Rule::asBefore},
        {"mac.bluetoothRegistrations", Rule::asBefore},
        {"mac.powerObservers", Rule::asBefore},
        {"battery.levels", Rule::perHeadphone},
        {"bluetooth.phase", Rule::perHeadphone},
        {"switcher.generations", Rule::perHeadphone},
        {"switcher.repairUsed", Rule::perHeadphone},
        {"mediaKeys.history", Rule::history},
    };
    std::vector<std::string> out;
    for (const auto& [name, value] : rest.items()) {
        const auto size = value.get<std::size_t>();
        auto rule = rules.find(name);
        if (rule == rules.end()) {
            out.push_back(name + " is not known to the storm");
            continue;
        }
        std::size_t bound = 0;
        switch (rule->second) {
        case Rule::none:
            break;
        case Rule::asBefore:
            bound = before.value(name, std::size_t(0));
            break;
        case Rule::perHeadphone:
            bound = 2;
            break;
        case Rule::history:
            bound = PlayerTracker::historyLimit;
            break;
        }
        if (size > bound)
            out.push_back(name + " " + std::to_string(size) + " > " + std::to_string(bound));
    }
    return out;
}

struct Storm : BothPrograms {
    void SetUp() override {
        // Both headphones saved: the first comes back after waking, the second goes when the lid closes.
        initialSettings["devices"] = Home::devices(
            R"([{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "icon": "earbuds", "connectOnWake": true},
                {"address": "AC:80:0A:6B:41:9F", "name": "Arc Over-Ear", "icon": "headphonesOverEar",
                 "disconnectOnSleep": true}])");
        BothPrograms::SetUp();
    }

    // What the agent keeps, through tonwell-world; empty when it did not answer.
    json footprint() {
        Program command(home, Program::worldCommandPath(), {"--footprint"});
        if (command.run() != 0)
            return {};
        return json::parse(command.standardOutput(), nullptr, false);
    }

    // Whether the agent holds the headphone connected or on its way there.
    bool connected(const char* address) {
        auto word = phase(normalizedAddress(address));
        return word == "connected" || word == "connecting" || word == "disconnecting";
    }

    // Brings the Mac to rest: awake, both permissions granted, every app quit, both headphones dropped.
    // The agent may still be connecting one (after waking, or a click it was asked for) when this runs,
    // so the caller repeats it until the agent settles.
    int calm() {
        json steps = json::array(
            {{{"wake", true}}, {{"bluetoothPermission", "allowedAlways"}}, {{"accessibility", true}}});
        for (const char* app : apps)
            steps.push_back({{"quit", app}});
        for (const char* headphone : {buds, arc})
            steps.push_back({{"drop", headphone}});
        return worldStep(home, steps.dump());
    }
};

TEST_F(Storm, BothProgramsWeatherAStepEveryTenthOfASecond) {
    using Clock = std::chrono::steady_clock;
    const int seconds = environmentNumber("TW_STORM_SECONDS", 60);
    const unsigned seed = unsigned(environmentNumber("TW_STORM_SEED", 28));
    // The value to compare the end with: after a minute, or a quarter of a shorter storm.
    const auto firstStretch = std::chrono::seconds(std::min(60, std::max(1, seconds / 4)));

    auto settings = openSettings();
    ASSERT_TRUE(settings) << settingsDump() << everything(home, {&agent});
    // The pane that lists the headphones and follows their state.
    ASSERT_TRUE(showPage(*settings, "Headphones"));
    const unsigned agentPid = *agent.processId();
    const unsigned settingsPid = *ownerProcess(settingsName);

    // What the agent registered on the Mac before the storm, to hold at rest.
    json before;
    ASSERT_TRUE(runUntil([&] { return (before = footprint()).is_object(); }, 10s));

    StepMix mix(seed);
    int sent = 0, refused = 0;
    std::map<std::string, int> kinds;
    std::vector<std::string> failures;
    long agentFirst = 0, settingsFirst = 0;
    // tonwell-world starts at each step's time without waiting for the step before, so that a slow start
    // of the command on a loaded machine does not thin the storm out; a few are under way at most.
    constexpr std::size_t maxUnderWay = 4;
    std::list<std::pair<std::unique_ptr<QProcess>, std::string>> underWay;
    auto reap = [&] {
        for (auto it = underWay.begin(); it != underWay.end();) {
            auto& [process, step] = *it;
            if (process->state() != QProcess::NotRunning) {
                ++it;
                continue;
            }
            const int status =
                process->exitStatus() == QProcess::NormalExit && process->error() != QProcess::FailedToStart
                    ? process->exitCode()
                    : -1;
            if (status == 1)
                ++refused;
            else if (status != 0 && failures.size() < 10)
                failures.push_back("status " + std::to_string(status) + " for " + step + ": " +
                                   process->readAllStandardError().toStdString());
            it = underWay.erase(it);
        }
    };
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto due = start;
    while (Clock::now() < end) {
        // A step every 100 ms; when the machine falls behind, the next follows at once, without catching up.
        runUntil(
            [&] {
                reap();
                return Clock::now() >= due && underWay.size() < maxUnderWay;
            },
            30s);
        due = std::max(due + 100ms, Clock::now());
        const json step = mix.next();
        auto process = std::make_unique<QProcess>();
        process->start(QString::fromStdString(Program::worldCommandPath().string()),
                       {QString::fromStdString(step.dump())});
        underWay.emplace_back(std::move(process), step.dump());
        ++sent;
        ++kinds[step.begin().key()];
        if (agentFirst == 0 && Clock::now() - start >= firstStretch) {
            agentFirst = residentKiB(agentPid);
            settingsFirst = residentKiB(settingsPid);
        }
    }
    EXPECT_TRUE(runUntil(
        [&] {
            reap();
            return underWay.empty();
        },
        30s));
    const double stormSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures) << everything(home, {&agent});

    // At rest: the agent answers a step and its footprint, and settles to what the rest explains.
    json rest;
    std::vector<std::string> unexplained;
    const bool settled = runUntil(
        [&] {
            if (calm() != 0)
                return false;
            return runUntil(
                [&] {
                    rest = footprint();
                    unexplained = unexplainedAtRest(rest, before);
                    return unexplained.empty() && !connected(buds) && !connected(arc);
                },
                5s);
        },
        90s);
    const long agentEnd = residentKiB(agentPid);
    const long settingsEnd = residentKiB(settingsPid);

    std::printf("storm: %d s, seed %u: %d steps sent (%.1f a second), %d refused\n", seconds, seed, sent,
                sent / stormSeconds, refused);
    for (const auto& [kind, count] : kinds)
        std::printf("  %-20s %6d\n", kind.c_str(), count);
    std::printf("resident memory after %lld s and at rest:\n", static_cast<long long>(firstStretch.count()));
    std::printf("  agent     %8.1f MiB %8.1f MiB\n", agentFirst / 1024.0, agentEnd / 1024.0);
    std::printf("  settings  %8.1f MiB %8.1f MiB\n", settingsFirst / 1024.0, settingsEnd / 1024.0);
    std::printf("footprint at rest:\n");
    for (const auto& [name, size] : rest.items())
        std::printf("  %-32s %6s\n", name.c_str(), size.dump().c_str());
    const auto unexpected = unexpectedLines(home, {&agent}, expected);
    std::printf("error lines: %zu\n", unexpected.size());
    std::fflush(stdout);

    EXPECT_TRUE(settled) << "the agent did not settle: " << testing::PrintToString(unexplained) << " buds "
                         << phase(buds) << ", arc " << phase(arc) << "\n"
                         << everything(home, {&agent});
    EXPECT_GT(agentFirst, 0);
    EXPECT_LE(agentEnd, agentFirst * 11 / 10) << "the agent's resident memory grew";
    EXPECT_LE(settingsEnd, settingsFirst * 11 / 10) << "the settings program's resident memory grew";
    // Still answering: the agent a step, the settings program a screen reader.
    EXPECT_EQ(worldStep(home, R"({"battery": {"address": "4C:87:5D:1A:22:E0", "clear": true}})"), 0);
    settings = settingsWindow();
    ASSERT_TRUE(settings) << "the settings window is gone";
    EXPECT_TRUE(showPage(*settings, "General"));
}

} // namespace
} // namespace tw::programs
