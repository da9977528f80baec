#include "HostWorkspace.h"

#include "BusPeer.h"
#include "DBusApplicationRequests.h"
#include "HostBundle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <system_error>
#include <unistd.h>

namespace tw::host {

namespace {
// What a bundle tells about the program in it.
void describe(RunningApplication& app, const HostBundle& bundle) {
    app.bundleURL = bundle.bundlePath();
    if (auto name = bundle.infoValue("CFBundleName"); name && name->asString())
        app.localizedName = *name->asString();
    if (auto element = bundle.infoValue("LSUIElement"); element && element->asBool() && *element->asBool())
        app.activationPolicy = ActivationPolicy::accessory;
}

std::string quoted(const std::filesystem::path& path) {
    return "\u201c" + path.filename().string() + "\u201d";
}
} // namespace

HostWorkspace::HostWorkspace(Dispatch& dispatch, std::vector<std::string> programs,
                             QDBusConnection connection)
    : dispatch_(dispatch), programs_(std::move(programs)), connection_(std::move(connection)) {}

std::vector<HostWorkspace::Copy> HostWorkspace::copies() const {
    std::vector<Copy> found;
    for (const auto& id : programs_) {
        for (const auto& owner : nameOwners(connection_, id)) {
            auto pid = processOf(connection_, owner);
            if (!pid)
                continue;
            Copy copy{owner, {}};
            copy.app.pid = static_cast<ProcessID>(*pid);
            copy.app.bundleIdentifier = id;
            copy.app.localizedName = id;
            std::error_code ec;
            auto executable = std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
            if (!ec && HostBundle::bundleOf(executable))
                describe(copy.app, HostBundle(executable));
            found.push_back(std::move(copy));
        }
    }
    return found;
}

std::vector<RunningApplication> HostWorkspace::runningApplications() const {
    std::vector<RunningApplication> apps;
    for (auto& copy : copies())
        apps.push_back(std::move(copy.app));
    return apps;
}

std::optional<RunningApplication> HostWorkspace::runningApplication(ProcessID pid) const {
    for (auto& copy : copies())
        if (copy.app.pid == pid)
            return std::move(copy.app);
    return std::nullopt;
}

void HostWorkspace::openApplication(const std::filesystem::path& url, const OpenConfiguration& configuration,
                                    OpenCompletion completion) {
    auto finish = [this, completion](std::optional<RunningApplication> app,
                                     std::optional<std::string> error) {
        dispatch_.async([completion, app, error] { completion(app, error); });
    };
    const HostBundle bundle(url / "Contents" / "MacOS" / "-");
    auto executableName = bundle.infoValue("CFBundleExecutable");
    if (!executableName || !executableName->asString() ||
        executableName->asString()->find('/') != std::string::npos) {
        finish(std::nullopt, "The application " + quoted(url) + " can\u2019t be opened.");
        return;
    }
    auto executable = url / "Contents" / "MacOS" / *executableName->asString();
    if (::access(executable.c_str(), X_OK) != 0) {
        finish(std::nullopt,
               "The application " + quoted(url) + " can\u2019t be opened because it is missing or damaged.");
        return;
    }
    if (auto id = bundle.identifier(); id && !configuration.createsNewApplicationInstance)
        if (auto running = runningApplications(*id); !running.empty()) {
            finish(running.front(), std::nullopt);
            return;
        }

    QStringList arguments;
    for (const auto& argument : configuration.arguments)
        arguments << QString::fromStdString(argument);
    qint64 pid = 0;
    if (!QProcess::startDetached(QString::fromStdString(executable.string()), arguments, QString(), &pid)) {
        finish(std::nullopt, "The application " + quoted(url) + " could not be launched.");
        return;
    }
    RunningApplication app;
    app.pid = static_cast<ProcessID>(pid);
    app.bundleIdentifier = bundle.identifier();
    app.localizedName = url.stem().string();
    describe(app, bundle);
    finish(app, std::nullopt);
}

bool HostWorkspace::terminate(const RunningApplication& app) {
    for (const auto& copy : copies())
        if (copy.app.pid == app.pid)
            return DBusApplicationRequests::requestQuit(connection_, copy.busName);
    return false;
}

void HostWorkspace::openURL(const std::string& url) {
    // Never an option to the opener.
    if (url.empty() || url.front() == '-')
        return;
    QProcess::startDetached("/usr/bin/xdg-open", {QString::fromStdString(url)});
}

void HostWorkspace::activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) {
    QStringList uris;
    for (const auto& path : urls)
        uris << QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
    auto call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace tw::host
