/*
 * Tests the lazily loaded network module through three front ends that share one
 * NetworkModuleLoader: a folder archiver, an HTTP client and a software-update factory. The first
 * test checks that the loader stays unloaded until the first archive call. It then makes a real
 * zip, sends a GET to a local server that answers 201, and shows update dialogs through the
 * standard user driver. The second test points the loader at a missing file and then at a file
 * that is not a module. It checks that every front end reports the failed load as text and that
 * the loader never becomes loaded.
 */
#include "Platform/Bundle.h"
#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/LazyNetwork.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimDialogs.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ZipEntries.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tw::host {
namespace {

namespace fs = std::filesystem;
using test::sendAndWait;

// The built module, loaded on first use only, serves archives and requests in this process.
TEST(LazyNetwork, LoadsTheModuleOnFirstUseAndServesThroughIt) {
    HostDispatch dispatch;
    NetworkModuleLoader loader(TW_NETWORK_MODULE);
    LazyFolderArchiver archiver(loader);
    LazyHttpClient http(loader, dispatch);
    // Building the wrappers alone must not load the module; loading waits for the first real call.
    EXPECT_FALSE(loader.loaded());

    tw::test::TempDir dir;
    fs::create_directories(dir.path() / "report");
    std::ofstream(dir.path() / "report" / "a.txt") << "alpha";
    // zipFolder returns nullopt on success and an error message otherwise, and this first call is
    // the one that loads the module.
    EXPECT_EQ(archiver.zipFolder(dir.path() / "report", dir.path() / "report.zip"), std::nullopt);
    EXPECT_TRUE(loader.loaded());
    using Entry = std::pair<std::string, std::string>;
    // The archive lists the folder itself as an entry with empty content, then its file, both
    // named relative to the folder's parent.
    EXPECT_THAT(tw::test::zipEntries(dir.path() / "report.zip"),
                testing::ElementsAre(Entry{"report/", ""}, Entry{"report/a.txt", "alpha"}));

    // The server answers with this fixed response, so the client's reading of status and body can
    // be checked exactly.
    tw::test::LocalHttpServer server(
        "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    // sendAndWait yields nothing if no response arrives, hence the ASSERT before any field is
    // read.
    auto response =
        sendAndWait(http, {"http://127.0.0.1:" + std::to_string(server.port()) + "/r", "GET", {}, {}, 10});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error, std::nullopt);
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "ok");

    // The module's updates show the standard driver's dialogs with the agent's own.
    struct Gentle : UpdateUserDriverDelegate {
        bool supportsGentleScheduledUpdateReminders() const override { return true; }
    } delegate;
    sim::SimDialogs dialogs;
    sim::SimBundle bundle("com.marbleford.tonwell");
    LazySoftwareUpdates updates(loader, dispatch, dialogs, {});
    auto driver = updates.makeStandardUserDriver(bundle, delegate);
    driver->showProgress("Checking for updates…", std::nullopt);
    // showProgress opens one progress window and showOutcome closes it, but the outcome's alert
    // can come later, so the test waits for it with runUntil.
    EXPECT_EQ(dialogs.openProgressWindows(), 1);
    driver->showOutcome(UpdateUserDriver::Outcome::upToDate, "Tonwell 1.5 is the newest version.", true);
    EXPECT_EQ(dialogs.openProgressWindows(), 0);
    ASSERT_TRUE(test::runUntil([&] { return !dialogs.alerts().empty(); }));
    // The alert's message is a fixed heading for upToDate, not the text passed to showOutcome.
    EXPECT_EQ(dialogs.alerts()[0].message, "You're up to date");
}

// No module, or a file that is none: every use fails and says why, and nothing crashes.
TEST(LazyNetwork, WithoutTheModuleEveryUseSaysWhy) {
    tw::test::TempDir dir;
    const fs::path notAModule = dir.path() / "libtonwell-network.so";
    std::ofstream(notAModule) << "not an ELF file";
    // Each pass builds its own dispatch and loader, so a failed load from one file cannot carry
    // into the next.
    for (const fs::path& file : {dir.path() / "missing.so", notAModule}) {
        SCOPED_TRACE(file.string());
        HostDispatch dispatch;
        NetworkModuleLoader loader(file);

        LazyFolderArchiver archiver(loader);
        auto failure = archiver.zipFolder(dir.path(), dir.path() / "out.zip");
        ASSERT_TRUE(failure);
        EXPECT_THAT(*failure, testing::HasSubstr("the network module could not be loaded: "));
        // A failed load leaves no output file behind.
        EXPECT_FALSE(fs::exists(dir.path() / "out.zip"));

        LazyHttpClient http(loader, dispatch);
        auto response = sendAndWait(http, {"http://127.0.0.1:1/", "GET", {}, {}, 5});
        ASSERT_TRUE(response);
        EXPECT_THAT(response->error.value_or(""),
                    testing::HasSubstr("the network module could not be loaded"));
        // A load failure comes back as a response with an error and no status, not as a missing
        // response.
        EXPECT_EQ(response->status, std::nullopt);

        struct NoGentleReminders : UpdateUserDriverDelegate {
            bool supportsGentleScheduledUpdateReminders() const override { return false; }
        } delegate;
        sim::SimBundle bundle("com.marbleford.tonwell");
        sim::SimDialogs dialogs;
        LazySoftwareUpdates updates(loader, dispatch, dialogs, {});
        auto driver = updates.makeStandardUserDriver(bundle, delegate);
        // Making the driver and the updater does not report the failure; it shows only when start
        // is called.
        auto updater = updates.makeUpdater(bundle, bundle, *driver);
        EXPECT_THAT(updater->start().value_or(""),
                    testing::HasSubstr("the network module could not be loaded"));
        // After three failed uses the loader still reports unloaded.
        EXPECT_FALSE(loader.loaded());
    }
}

} // namespace
} // namespace tw::host
