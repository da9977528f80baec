/*
 * Checks the offer to move the agent's bundle into the Applications folder. MoveRig places a
 * bundle at a chosen path on the simulated disk, and offerIfNeeded is called with a callback that
 * counts quit requests. Alert answers are queued before each call. Only a start from a disk image
 * or a translocated copy gets the offer. Accepting it trashes any older copy, copies the bundle,
 * launches /bin/sh with the relaunch script and queues a quit; if any step fails, the failure
 * alert is shown instead. The last test runs the relaunch command for real to show that it waits
 * for the old process and passes an awkward path unchanged.
 */
#include "App/MoveToApplications.h"
#include "Platform/Host/HostProcessLauncher.h"
#include "tests/support/AgentRig.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = sim::SimFileManager::Call::Kind;

// Alerts are compared whole, buttons included. The failure alert lists no buttons.
const Alert offer{AlertStyle::warning,
                  "Move Tonwell to Applications?",
                  "It needs to live in your Applications folder to keep its permissions and start at login.",
                  {"Move to Applications", "Not Now"}};
const Alert failure{AlertStyle::warning,
                    "Could not move the app",
                    "Drag Tonwell into your Applications folder yourself, then open it from there.",
                    {}};

// A start path on a mounted volume, used by every test that expects the offer.
constexpr const char* diskImage = "/Volumes/Tonwell/Tonwell.app";

// The agent started from `path`, its bundle on the simulated disk; `terminations` counts quit requests.
struct MoveRig : AgentRig {
    int terminations = 0;

    // Places the executable named by CFBundleExecutable and Info.plist inside the bundle, so a
    // copy has an executable for the relaunch to name.
    explicit MoveRig(const std::filesystem::path& path) {
        bundle.setPath(path);
        bundle.setInfoValue("CFBundleExecutable", std::string("Tonwell"));
        world.files.addItem(path / "Contents" / "MacOS" / "Tonwell");
        world.files.addItem(path / "Contents" / "Info.plist");
    }
    // Returns true only when the move and the relaunch both started. The quit callback runs later,
    // once the simulated clock is advanced.
    bool offer() {
        return MoveToApplications::offerIfNeeded(machine, [this] { ++terminations; });
    }
};

// Only a path directly under /Volumes or inside an AppTranslocation folder gets the offer; a
// Volumes folder deeper down does not. With Not Now answered, the call returns false either way,
// and the alert count shows whether the offer was made.
TEST(MoveToApplications, OnlyADiskImageOrATranslocatedCopyIsOffered) {
    const struct {
        const char* path;
        bool offered;
    } cases[] = {
        {"/Applications/Tonwell.app", false},
        {"/Users/me/Downloads/Tonwell.app", false},
        {"/Volumes/Tonwell/Tonwell.app", true},
        {"/private/var/folders/x/T/AppTranslocation/1F2E/d/Tonwell.app", true},
        {"/Users/me/Volumes/Tonwell.app", false},
    };
    for (const auto& c : cases) {
        MoveRig rig(c.path);
        rig.dialogs.answerAlert("Not Now");
        EXPECT_FALSE(rig.offer());
        EXPECT_EQ(rig.dialogs.alerts().size(), c.offered ? 1u : 0u) << c.path;
    }
}

// "Not Now" changes nothing and the offer comes again at the next start from there.
TEST(MoveToApplications, NotNowLeavesEverythingAsItIs) {
    MoveRig rig(diskImage);
    rig.dialogs.answerAlert("Not Now");
    // Two answers are queued because each call shows the alert again.
    rig.dialogs.answerAlert("Not Now");
    EXPECT_FALSE(rig.offer());
    EXPECT_FALSE(rig.offer());
    EXPECT_THAT(rig.dialogs.alerts(), ElementsAre(offer, offer));
    EXPECT_THAT(rig.world.files.calls(), IsEmpty());
    EXPECT_THAT(rig.world.launcher.launches(), IsEmpty());
    // Advancing the clock would run any queued quit, and none may have been queued.
    rig.clock.advance(1);
    EXPECT_EQ(rig.terminations, 0);
}

// Accepting the offer moves and relaunches for three destinations: a fresh one, one over an older
// copy that goes to the trash first, and a name with quotes, a dollar sign and backquotes that the
// shell must not interpret.
TEST(MoveToApplications, MovingCopiesRelaunchesThroughTheShellAndQuits) {
    const struct {
        const char* name;
        bool olderCopy;
        std::filesystem::path destination;
    } cases[] = {
        {"fresh", false, "/Applications/Tonwell.app"},
        {"over an older copy", true, "/Applications/Tonwell.app"},
        {"awkward destination", false, "/Applications/My \"Tonwell\" it's $HOME `x`.app"},
    };
    for (const auto& c : cases) {
        MoveRig rig(diskImage);
        rig.bundle.setInstallLocation(c.destination);
        if (c.olderCopy)
            rig.world.files.addItem(c.destination / "Contents" / "Old");
        rig.dialogs.answerAlert("Move to Applications");
        EXPECT_TRUE(rig.offer()) << c.name;
        EXPECT_THAT(rig.dialogs.alerts(), ElementsAre(offer)) << c.name;

        const auto& calls = rig.world.files.calls();
        // A fresh destination gives one call (the copy); an older copy gives two (trash, then
        // copy). The trashed copy keeps its contents inside the trash folder.
        ASSERT_EQ(calls.size(), c.olderCopy ? 2u : 1u) << c.name;
        if (c.olderCopy) {
            EXPECT_EQ(calls[0].kind, Kind::trash);
            EXPECT_EQ(calls[0].path, c.destination);
            EXPECT_TRUE(rig.world.files.fileExists(std::filesystem::path(sim::SimFileManager::trashFolder) /
                                                   c.destination.filename() / "Contents" / "Old"));
        }
        EXPECT_EQ(calls.back().kind, Kind::copy);
        EXPECT_EQ(calls.back().path, diskImage);
        EXPECT_EQ(calls.back().destination, c.destination);
        EXPECT_TRUE(rig.world.files.fileExists(c.destination / "Contents" / "MacOS" / "Tonwell"));
        EXPECT_FALSE(rig.world.files.fileExists(c.destination / "Contents" / "Old"));

        // The copy's executable is the shell's $1 and this process its $2, after the placeholder that
        // becomes $0; neither is part of the text.
        ASSERT_EQ(rig.world.launcher.launches().size(), 1u);
        const auto& launch = rig.world.launcher.launches()[0];
        EXPECT_EQ(launch.path, "/bin/sh");
        // The literal "sh" fills $0, so the destination executable and the pid follow it as
        // separate arguments.
        EXPECT_THAT(launch.arguments, ElementsAre("-c", MoveToApplications::relaunchScript, "sh",
                                                  (c.destination / "Contents/MacOS/Tonwell").string(),
                                                  std::to_string(QCoreApplication::applicationPid())))
            << c.name;

        // The quit request is queued, not made while the caller is still starting up.
        EXPECT_EQ(rig.terminations, 0);
        // advance(0) runs what is queued without moving time, and that is when the single quit
        // request arrives.
        rig.clock.advance(0);
        EXPECT_EQ(rig.terminations, 1) << c.name;
    }
}

// A failing step shows the failure alert, leaves what it left, and lets the agent start where it is.
TEST(MoveToApplications, AFailingStepShowsTheFailureAlertAndStops) {
    const std::filesystem::path destination = "/Applications/Tonwell.app";
    // Each case breaks one step. For example, the trash refusal stops before the copy, so calls
    // holds only trash. A shell that cannot start still counts one launch attempt. destinationLeft
    // is true in every case, so the failure never removes the destination.
    const struct {
        const char* name;
        std::function<void(MoveRig&)> arrange;
        std::vector<Kind> calls;
        bool launched;
        bool destinationLeft;
    } cases[] = {
        {"trash refuses",
         [&](MoveRig& rig) {
             rig.world.files.addItem(destination / "Contents" / "Old");
             rig.world.files.refuseTrash("The volume is read only.");
         },
         {Kind::trash},
         false,
         true},
        {"copy fails",
         [](MoveRig& rig) { rig.world.files.failCopies("The disk is full."); },
         {Kind::copy},
         false,
         true},
        {"no executable named",
         [](MoveRig& rig) { rig.bundle.setInfoValue("CFBundleExecutable", std::string("../Tonwell")); },
         {Kind::copy},
         false,
         true},
        {"shell cannot start",
         [](MoveRig& rig) { rig.world.launcher.failLaunches(); },
         {Kind::copy},
         true,
         true},
    };
    for (const auto& c : cases) {
        MoveRig rig(diskImage);
        c.arrange(rig);
        rig.dialogs.answerAlert("Move to Applications");
        EXPECT_FALSE(rig.offer()) << c.name;
        EXPECT_THAT(rig.dialogs.alerts(), ElementsAre(offer, failure)) << c.name;
        std::vector<Kind> kinds;
        for (const auto& call : rig.world.files.calls())
            kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.calls) << c.name;
        EXPECT_EQ(rig.world.launcher.launches().size(), c.launched ? 1u : 0u) << c.name;
        EXPECT_EQ(rig.world.files.fileExists(destination), c.destinationLeft) << c.name;
        rig.clock.advance(1);
        EXPECT_EQ(rig.terminations, 0) << c.name;
        // Failures go only to the alert; nothing is written to the system log.
        EXPECT_THAT(rig.systemLog.messages(), IsEmpty()) << c.name;
    }
}

// The command run for real: the copy's executable starts once the old process has ended, with its path
// reaching it unchanged however awkward.
TEST(MoveToApplications, TheRelaunchStartsTheCopysExecutableOnceTheOldProcessHasEnded) {
    TempDir dir;
    const auto started = dir.path() / "started";
    // The path holds a double quote, an apostrophe, $HOME and backquotes. The generated script
    // writes its $0 to a temporary file and renames it, so the check never reads a half-written
    // file.
    const auto executable = dir.path() / "My \"Tonwell\" it's $HOME `x`.app" / "Contents/MacOS/Tonwell";
    std::filesystem::create_directories(executable.parent_path());
    std::ofstream(executable) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << started.string() << ".tmp' && mv '"
                              << started.string() << ".tmp' '" << started.string() << "'\n";
    // owner_all makes the script executable so the shell can start it.
    std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
    QProcess old;
    // A sleeping process stands in for the old agent, and its pid is what the relaunch waits on.
    old.start("/bin/sleep", {"30"});
    ASSERT_TRUE(old.waitForStarted());

    host::HostProcessLauncher launcher;
    ASSERT_TRUE(
        launcher.launch("/bin/sh", MoveToApplications::relaunchArguments(executable, old.processId())));
    // Still there: the copy waits (a few of the shell's turns).
    EXPECT_FALSE(QTest::qWaitFor([&] { return std::filesystem::exists(started); }, 500));
    old.kill();
    old.waitForFinished();
    // Once the old process is killed and reaped, the copy has up to 10 s to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(started); }, 10000));
    std::ifstream in(started);
    // The started script's $0 equals the full path, so every awkward character arrived unchanged.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), executable.string());
}

} // namespace
} // namespace tw::test
