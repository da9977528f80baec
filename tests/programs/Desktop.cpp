#include "Desktop.h"

#include "ProgramHarness.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tw::programs {

namespace {
const QString launcherName = "org.a11y.Bus";
} // namespace

Desktop::Desktop(const QString& runtimeFolder) : xvfb_(std::make_unique<QProcess>()) {
    // -displayfd 1: Xvfb takes the first free display and names it on its standard output once it
    // accepts clients.
    xvfb_->start("Xvfb", {"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
    if (!xvfb_->waitForStarted(5000)) {
        error_ = "Xvfb could not be started (is the xvfb package installed?)";
        return;
    }
    runUntil([&] { return xvfb_->canReadLine() || xvfb_->state() == QProcess::NotRunning; }, 10s);
    const QString number = QString::fromLatin1(xvfb_->readLine()).trimmed();
    if (number.isEmpty()) {
        error_ = "Xvfb named no display: " + QString::fromLocal8Bit(xvfb_->readAllStandardError());
        return;
    }
    display_ = ":" + number;

    // The launcher reads where to put its bus and which display to announce it on from the environment
    // the session bus gives the services it starts.
    auto bus = QDBusConnection::sessionBus();
    auto update = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "UpdateActivationEnvironment");
    qDBusRegisterMetaType<QMap<QString, QString>>();
    update << QVariant::fromValue(
        QMap<QString, QString>{{"DISPLAY", display_}, {"XDG_RUNTIME_DIR", runtimeFolder}});
    if (auto reply = bus.call(update); reply.type() == QDBusMessage::ErrorMessage) {
        error_ = "the session bus refused the environment: " + reply.errorMessage();
        return;
    }
    // A launcher already on the bus would answer with its own display and folder, which may be gone.
    if (bus.interface()->isServiceRegistered(launcherName).value()) {
        error_ = "an accessibility bus launcher already runs on this session bus";
        return;
    }
    // Started now, before any program, so that each finds it registered when it starts.
    QDBusReply<QString> address =
        bus.call(QDBusMessage::createMethodCall(launcherName, "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
                 QDBus::Block, 20000);
    if (!address.isValid() || address.value().isEmpty()) {
        error_ =
            "no accessibility bus (is the at-spi2-core package installed?): " + address.error().message();
        return;
    }
    bus_ = address.value();
    if (QDBusReply<uint> pid = bus.interface()->servicePid(launcherName); pid.isValid())
        launcher_ = pid.value();
}

Desktop::~Desktop() {
    // The launcher outlives its display and folder otherwise, and the next desktop on this session bus
    // would be handed its dead bus. Its bus daemon (and the registry on it) end with it.
    if (launcher_) {
        ::kill(pid_t(launcher_), SIGTERM);
        runUntil(
            [] {
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(launcherName).value();
            },
            10s);
    }
    if (xvfb_->state() != QProcess::NotRunning) {
        xvfb_->terminate();
        if (!xvfb_->waitForFinished(5000))
            xvfb_->kill();
        xvfb_->waitForFinished(2000);
    }
}

void Desktop::addTo(QProcessEnvironment& environment) const {
    environment.insert("DISPLAY", display_);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    environment.remove("WAYLAND_DISPLAY");
}

bool Desktop::click(QPoint point) const {
    auto xdotool = [&](const QStringList& arguments, QString* output = nullptr) {
        QProcess tool;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        tool.setProcessEnvironment(environment);
        tool.start("xdotool", arguments);
        const bool ran =
            tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(tool.readAllStandardOutput());
        return ran;
    };
    // A synchronous move waits for the pointer to leave where it is, for some 15 s when it is already at
    // the point: a second click on one control moves nothing.
    QString location;
    const QString here = QString("X=%1\nY=%2\n").arg(point.x()).arg(point.y());
    if (xdotool({"getmouselocation", "--shell"}, &location) && location.startsWith(here))
        return xdotool({"click", "1"});
    return xdotool(
        {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

void askToClose(const QString& display, std::uint32_t window) {
    xcb_connection_t* c = xcb_connect(display.toUtf8().constData(), nullptr);
    auto atom = [c](const char* text) {
        auto* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(strlen(text)), text), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // A checked request waits for the server's answer: a request only written to the socket can be lost
    // when the connection closes before the server has read it.
    free(xcb_request_check(c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                     reinterpret_cast<const char*>(&event))));
    xcb_disconnect(c);
}

} // namespace tw::programs
