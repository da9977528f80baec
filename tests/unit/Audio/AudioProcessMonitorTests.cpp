/*
 * Tests AudioProcessMonitor over the simulated world. Each refresh reads the audio process list,
 * reads each new object's identity once and works out the app that owns it. The observer is called
 * only when the resulting list differs from the last one. After start, property listeners on each
 * process schedule a refresh about 50 ms after a burst of changes. A poll timer runs every 15
 * seconds, or every 2 while any process plays or records. The fixture installs the log over a
 * simulated system log so that output starts and stops can be checked.
 */
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Log.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::sim::SimAudioHardware;
using tw::sim::World;

namespace {

struct Monitor : testing::Test {
    World world;
    sim::SimSystemLog systemLog;
    sim::SimBundle bundle;
    AudioProcessMonitor monitor{world.audio, world.workspace, world.processTable, world.dispatch};
    std::vector<std::vector<AudioProcess>> seen;

    // Installed for the test's length and reset in the destructor, so no later test writes to this
    // fixture's log.
    Monitor() { Log::install(systemLog, bundle, world.dispatch, std::nullopt); }
    ~Monitor() override { Log::reset(); }

    void advance(double seconds) { world.clock().advance(seconds); }
    void watch() {
        monitor.observe([this](const std::vector<AudioProcess>& list) { seen.push_back(list); });
    }
    // Each refresh reads the process list once.
    int refreshes() const {
        // Each refresh reads the list's size once, so counting those size reads counts refreshes;
        // the bool adds 1 when both conditions match.
        int n = 0;
        for (const auto& c : world.audio.calls())
            n += c.kind == SimAudioHardware::Call::Kind::size &&
                 c.address.selector == AudioSelector::processObjectList;
        return n;
    }
    // Reads of this process property since the calls were last cleared.
    int reads(std::uint32_t selector) const {
        int n = 0;
        for (const auto& c : world.audio.calls())
            n += c.kind == SimAudioHardware::Call::Kind::get && c.address.selector == selector;
        return n;
    }
    std::vector<std::string> appIDs() const {
        std::vector<std::string> out;
        for (const auto& p : monitor.processes())
            out.push_back(p.appID);
        return out;
    }
    // Tests compare this to a one-element list, which shows a single poll timer at the expected
    // interval.
    std::vector<double> pollIntervals() {
        std::vector<double> out;
        for (const auto& t : world.clock().activeTimers())
            out.push_back(t.interval);
        return out;
    }
};

TEST_F(Monitor, ObserverIsCalledAtOnceEvenWithAnEmptyList) {
    watch();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].empty());
    monitor.refresh();
    // The second refresh finds the same empty list, so the observer is not called again.
    EXPECT_EQ(seen.size(), 1u); // unchanged list, no call
}

TEST_F(Monitor, ReadsIdentityOnceAndFallsBackWhenUnreadable) {
    ProcessID music = world.launchApp("com.apple.Music");
    ProcessID noBundle = world.startHelper(music, "");
    AudioObjectID musicObject = world.audioClient(music);
    AudioObjectID helperObject = world.audioClient(noBundle);
    AudioObjectID broken = world.audio.addProcess({777, "com.example.broken", true, true});
    world.audio.failRead(musicObject, AudioSelector::processBundleID);
    world.audio.failRead(broken, AudioSelector::processPID);
    world.audio.failRead(broken, AudioSelector::processIsRunningOutput);
    world.setPlaying(music, true);

    monitor.refresh();
    monitor.refresh();
    // An unreadable pid comes out as 0 and an unreadable output flag as false, while the music
    // app's bundle ID is still filled in despite its failed read. The helper without a bundle ID
    // is owned by its parent app.
    EXPECT_EQ(monitor.processes(),
              (std::vector<AudioProcess>{
                  {musicObject, music, "com.apple.Music", false, true, "com.apple.Music"},
                  {helperObject, noBundle, "", false, false, "com.apple.Music"},
                  {broken, 0, "com.example.broken", true, false, "com.example.broken"},
              }));
    // Three objects and three pid reads over two refreshes: identity is read once per object, not
    // once per refresh.
    EXPECT_EQ(reads(AudioSelector::processPID), 3);
}

TEST_F(Monitor, AnOwnerThatIsNotRunningYetIsWorkedOutAgainUntilTheThirdRefresh) {
    struct Case {
        int launchAfter; // refresh after which the owning app starts
        std::vector<std::string> expected;
    };
    const std::string helper = "com.example.editor.renderer", editor = "com.example.editor";
    // The owner is worked out afresh on refreshes 1 to 3 and then kept. An editor launched after
    // refresh 1 owns the helper from refresh 2 on, while one launched after refresh 3 never
    // changes the answer.
    const Case cases[] = {
        {1, {helper, editor, editor, editor}},
        {2, {helper, helper, editor, editor}},
        {3, {helper, helper, helper, helper}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launchAfter);
        World w;
        AudioProcessMonitor m(w.audio, w.workspace, w.processTable, w.dispatch);
        // Started under pid 1, so the walk finds no app and only the prefix rule can name the
        // editor.
        w.audioClient(w.startHelper(1, helper));
        std::vector<std::string> owners;
        for (int i = 1; i <= 4; ++i) {
            m.refresh();
            owners.push_back(m.processes().at(0).appID);
            if (i == c.launchAfter)
                w.launchApp(editor);
        }
        EXPECT_EQ(owners, c.expected);
    }
}

TEST_F(Monitor, AnOwnerThatIsARunningAppIsStoredAtOnce) {
    ProcessID editor = world.launchApp("com.example.editor");
    ProcessID renderer = world.startHelper(editor, "org.other.renderer");
    world.audioClient(editor);
    world.audioClient(renderer);
    monitor.refresh();
    ASSERT_EQ(appIDs(), (std::vector<std::string>{"com.example.editor", "com.example.editor"}));

    const int listings = world.workspace.listingCount();
    const int queries = world.processTable.queryCount();
    for (bool playing : {true, false, true}) {
        world.setPlaying(renderer, playing);
        monitor.refresh();
    }
    // Once the owner is a running app, later refreshes make no listings or process queries,
    // whatever the playing state does.
    EXPECT_EQ(world.workspace.listingCount(), listings);
    EXPECT_EQ(world.processTable.queryCount(), queries);

    // Kept for the object's life, even once the app has left the running list.
    world.workspace.removeRunning(editor);
    monitor.refresh();
    EXPECT_EQ(appIDs(), (std::vector<std::string>{"com.example.editor", "com.example.editor"}));
}

TEST_F(Monitor, TheRunningAppSetIsReadAtMostOncePerRefreshWhileAnOwnerIsUnsettled) {
    // Three processes whose owners are not running apps (yet), and one that is its own running app.
    for (const char* id : {"org.one.worker", "org.two.worker", "org.three.worker"})
        world.audioClient(world.startHelper(1, id));
    world.audioClient(world.launchApp("com.example.radio"));

    // One listing per refresh serves all three unsettled owners together.
    std::vector<int> perRefresh;
    for (int i = 0; i < 4; ++i) {
        const int before = world.workspace.listingCount();
        monitor.refresh();
        perRefresh.push_back(world.workspace.listingCount() - before);
    }
    // Settled for good on the third refresh; after that the set is not needed.
    EXPECT_EQ(perRefresh, (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(appIDs(), (std::vector<std::string>{"org.one.worker", "org.two.worker", "org.three.worker",
                                                  "com.example.radio"}));
}

TEST_F(Monitor, AnUnreadableProcessListCountsAsEveryProcessGone) {
    ProcessID radio = world.launchApp("com.example.radio");
    AudioObjectID object = world.audioClient(radio);
    world.setPlaying(radio, true);
    watch();
    monitor.start();
    ASSERT_EQ(monitor.processes().size(), 1u);
    // The playing radio sets the poll interval to 2 seconds.
    ASSERT_EQ(pollIntervals(), std::vector<double>{2.0});
    const AudioPropertyAddress output{AudioSelector::processIsRunningOutput};

    world.audio.failRead(kAudioObjectSystemObject, AudioSelector::processObjectList);
    monitor.refresh();
    EXPECT_TRUE(monitor.processes().empty());
    // The three calls come from watch, from start's refresh and from this refresh.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen.back().empty());
    // The vanished process loses its listener, and the poll drops back to the idle 15 seconds.
    EXPECT_EQ(world.audio.listenerCount(object, output), 0u);
    EXPECT_EQ(pollIntervals(), std::vector<double>{15.0});
    EXPECT_TRUE(systemLog.messages().empty()); // gone is not "stopped output"

    // Readable again: the process is new, its identity read afresh.
    world.audio.clearFaults();
    world.audio.clearCalls();
    monitor.refresh();
    ASSERT_EQ(monitor.processes().size(), 1u);
    EXPECT_EQ(monitor.processes()[0].appID, "com.example.radio");
    EXPECT_EQ(world.audio.listenerCount(object, output), 1u);
    // Calls were cleared before this refresh, so the one pid read is the one for the object now
    // seen as new.
    EXPECT_EQ(reads(AudioSelector::processPID), 1);
}

TEST_F(Monitor, ABurstOfChangesCostsOneRefresh) {
    ProcessID app = world.launchApp("com.example.meet");
    world.audioClient(app);
    watch();
    monitor.start();
    ASSERT_EQ(seen.size(), 2u);
    world.audio.clearCalls();

    world.setRecording(app, true);
    world.setPlaying(app, true);
    ProcessID other = world.launchApp("com.example.radio");
    world.setPlaying(other, true);
    // Four changes within 49 ms trigger nothing yet; by 51 ms, one refresh has picked up all of
    // them.
    advance(0.049);
    EXPECT_EQ(refreshes(), 0);
    advance(0.002);
    EXPECT_EQ(refreshes(), 1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back().size(), 2u);
    // The meeting app both records and plays, and the new radio is listed second, playing.
    EXPECT_TRUE(seen.back()[0].runningInput && seen.back()[0].runningOutput);
    EXPECT_TRUE(seen.back()[1].runningOutput);

    // The next change schedules a fresh refresh.
    world.setPlaying(other, false);
    advance(0.1);
    // The later change costs exactly one more refresh.
    EXPECT_EQ(refreshes(), 2);
    EXPECT_FALSE(monitor.processes()[1].runningOutput);
}

TEST_F(Monitor, PollRunsEvery15SecondsWhenIdleAnd2WhileAudioRuns) {
    monitor.refresh();
    EXPECT_TRUE(pollIntervals().empty()); // refresh before start starts no timer
    monitor.start();
    // A second start leaves a single timer.
    monitor.start();
    ASSERT_EQ(pollIntervals(), std::vector<double>{15.0});
    // The tolerance is a quarter of the interval: 3.75 for 15 seconds, and 0.5 for 2.
    EXPECT_EQ(world.clock().activeTimers()[0].tolerance, 3.75);

    world.audio.clearCalls();
    advance(30);
    // 30 seconds at a 15-second interval gives 2 polls.
    EXPECT_EQ(refreshes(), 2);

    ProcessID app = world.launchApp("com.example.radio");
    world.setPlaying(app, true);
    advance(0.05); // the coalesced refresh sees it
    ASSERT_EQ(pollIntervals(), std::vector<double>{2.0});
    EXPECT_EQ(world.clock().activeTimers()[0].tolerance, 0.5);
    const double nextFire = world.clock().activeTimers()[0].nextFire;
    advance(1.0);
    monitor.refresh(); // same interval: the timer is kept, not restarted
    EXPECT_EQ(world.clock().activeTimers()[0].nextFire, nextFire);

    world.audio.clearCalls();
    advance(10);
    // 10 seconds at a 2-second interval gives 5 polls.
    EXPECT_EQ(refreshes(), 5);

    world.setPlaying(app, false);
    advance(0.05);
    EXPECT_EQ(pollIntervals(), std::vector<double>{15.0});

    // Recording counts as much as playing.
    world.setRecording(app, true);
    advance(0.05);
    EXPECT_EQ(pollIntervals(), std::vector<double>{2.0});
}

TEST_F(Monitor, OwnProcessIsNeverListed) {
    AudioObjectID own = world.audioClient(world.processTable.currentProcessID());
    // The current process is left out of the list and gets no listener, even while it plays.
    world.setPlaying(world.processTable.currentProcessID(), true);
    ProcessID app = world.launchApp("com.example.radio");
    world.setPlaying(app, true);
    monitor.start();
    ASSERT_EQ(monitor.processes().size(), 1u);
    EXPECT_EQ(monitor.processes()[0].pid, app);
    EXPECT_EQ(world.audio.listenerCount(own, {AudioSelector::processIsRunningOutput}), 0u);
}

TEST_F(Monitor, LogsOutputChangesOfKnownProcessesOnly) {
    ProcessID browser = world.launchApp("com.fernway.browser");
    ProcessID helper = world.startHelper(browser, "com.fernway.browser.helper");
    world.audioClient(helper);
    monitor.refresh();

    world.setPlaying(helper, true);
    ProcessID radio = world.launchApp("com.example.radio");
    world.setPlaying(radio, true); // new and already playing: not logged
    monitor.refresh();
    monitor.refresh();
    world.setPlaying(helper, false);
    world.setRecording(radio, true);
    monitor.refresh();

    // Only the helper logs, under its own bundle ID, because it was known and silent before it
    // started. The radio was already playing when first seen, and its recording change is not an
    // output change.
    EXPECT_EQ(systemLog.messages(), (std::vector<std::string>{"com.fernway.browser.helper started output",
                                                              "com.fernway.browser.helper stopped output"}));
}

TEST_F(Monitor, VanishedProcessesLoseTheirListeners) {
    ProcessID app = world.launchApp("com.example.radio");
    AudioObjectID object = world.audioClient(app);
    monitor.start();
    const AudioPropertyAddress running{AudioSelector::processIsRunning};
    EXPECT_EQ(world.audio.listenerCount(object, running), 1u);
    world.quitApp("com.example.radio");
    advance(0.05);
    EXPECT_TRUE(monitor.processes().empty());
    // After the quit's coalesced refresh, both listeners on the object are gone.
    EXPECT_EQ(world.audio.listenerCount(object, running), 0u);
    EXPECT_EQ(world.audio.listenerCount(object, {AudioSelector::processIsRunningOutput}), 0u);
}

TEST_F(Monitor, SharedInstanceIsInstalledOverGivenInterfaces) {
    // shared() throws logic_error until install, and again after reset.
    EXPECT_THROW(AudioProcessMonitor::shared(), std::logic_error);
    auto& installed = AudioProcessMonitor::install(std::make_unique<AudioProcessMonitor>(
        world.audio, world.workspace, world.processTable, world.dispatch));
    EXPECT_EQ(&AudioProcessMonitor::shared(), &installed);
    AudioProcessMonitor::reset();
    EXPECT_THROW(AudioProcessMonitor::shared(), std::logic_error);
}

// An app starts playing, a helper it started joins in, and the app quits.
TEST_F(Monitor, SceneAppPlaysHelperJoinsAppQuits) {
    world.workspace.install({"com.spotify.client", "Spotify", "/Applications/Spotify.app", {}, {}});
    ProcessID spotify = world.launchApp("com.spotify.client");
    watch();
    monitor.start();

    world.setPlaying(spotify, true);
    advance(1);
    ProcessID helper = world.startHelper(spotify, "org.chromium.renderer");
    world.setPlaying(helper, true);
    advance(1);
    world.quitApp("com.spotify.client");
    advance(1);

    AudioObjectID app = 0, aux = 0;
    // Only lists that changed reach the observer, giving four snapshots; seen[1] and seen[2]
    // supply the object IDs the simulation chose.
    ASSERT_EQ(seen.size(), 4u);
    ASSERT_EQ(seen[1].size(), 1u);
    app = seen[1][0].object;
    ASSERT_EQ(seen[2].size(), 2u);
    aux = seen[2][1].object;
    const AudioProcess playing{app, spotify, "com.spotify.client", false, true, "com.spotify.client"};
    EXPECT_EQ(seen, (std::vector<std::vector<AudioProcess>>{
                        {},
                        {playing},
                        {playing, {aux, helper, "org.chromium.renderer", false, true, "com.spotify.client"}},
                        {},
                    }));
    EXPECT_EQ(systemLog.messages(), std::vector<std::string>{}); // new processes, never a change to log
}

} // namespace
