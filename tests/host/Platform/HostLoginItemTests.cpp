#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/HostLoginItem.h"
#include "tests/host/HostTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace tw::host {
namespace {

using Status = LoginItemStatus;
using test::runUntil;
using test::TempDir;

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The autostart entry on disk is the record: a registration writes it, the user's startup settings switch
// it off and on again, and observers hear of each change on the main queue, after the call that made it.
TEST(HostLoginItem, FollowsItsAutostartEntryAndTellsObserversOfEachChange) {
    TempDir dir;
    HostDispatch dispatch;
    const auto entry = dir.path() / "config" / "autostart" / "Tonwell.desktop"; // no such folders yet
    HostLoginItem item(dispatch, entry, "/opt/Tonwell.app/Contents/MacOS/Tonwell");
    int heard = 0;
    auto token = item.observeStatusChanges([&] { ++heard; });
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_EQ(item.unregisterItem(), "Invalid argument");

    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_EQ(heard, 0);
    ASSERT_TRUE(runUntil([&] { return heard == 1; }));
    EXPECT_NE(contents(entry).find("Exec=\"/opt/Tonwell.app/Contents/MacOS/Tonwell\"\n"), std::string::npos)
        << contents(entry);

    // Switched off in the desktop's startup settings: registered, waiting for the user's OK, which a
    // registration does not override.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n";
    ASSERT_TRUE(runUntil([&] { return heard == 2; }));
    EXPECT_EQ(item.status(), Status::requiresApproval);
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), Status::requiresApproval);

    // Switched on there again.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=true\n";
    ASSERT_TRUE(runUntil([&] { return heard == 3; }));
    EXPECT_EQ(item.status(), Status::enabled);

    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_EQ(item.status(), Status::notRegistered);
    ASSERT_TRUE(runUntil([&] { return heard == 4; }));

    token.reset();
    EXPECT_EQ(item.registerItem(), std::nullopt);
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(heard, 4);
}

} // namespace
} // namespace tw::host
