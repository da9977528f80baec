#include "Desktop.h"

#include "ProgramHarness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

namespace tw::programs {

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
    // Started now, before any program, so that each finds it registered when it starts.
    QDBusReply<QString> address = bus.call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
        QDBus::Block, 20000);
    if (!address.isValid() || address.value().isEmpty()) {
        error_ =
            "no accessibility bus (is the at-spi2-core package installed?): " + address.error().message();
        return;
    }
    bus_ = address.value();
}

Desktop::~Desktop() {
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

} // namespace tw::programs
