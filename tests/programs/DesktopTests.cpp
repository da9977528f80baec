#include "Desktop.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace tw::programs {
namespace {

// The tests close windows with askToClose and fail when a window does not go: every request it sends
// reaches the window, however soon it disconnects after sending.
TEST(DesktopRequests, EveryCloseRequestReachesTheWindow) {
    test::TempDir dir;
    Desktop desktop(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(desktop.ready()) << desktop.error().toStdString();
    xcb_connection_t* c = xcb_connect(desktop.display().toUtf8().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    constexpr int sent = 200;
    int heard = 0;
    auto hear = [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            heard += (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
            free(event);
        }
    };
    for (int i = 0; i < sent; ++i) {
        askToClose(desktop.display(), window);
        hear();
    }
    // A message the server has sent this connection arrives before the answer to its next question.
    QElapsedTimer waited;
    waited.start();
    while (heard < sent && waited.elapsed() < 5000) {
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        hear();
    }
    EXPECT_EQ(heard, sent);
    xcb_disconnect(c);
}

} // namespace
} // namespace tw::programs
