/*
 * Offers to copy the bundle into its install location, replacing any copy already there. It then
 * starts the copy through a shell that waits for this process to end, and queues this process's
 * terminate. Any failure shows one alert and lets this copy keep running.
 */
#include "App/MoveToApplications.h"

#include <QCoreApplication>
#include <optional>

namespace tw {

namespace {
void showFailure(Dialogs& dialogs) {
    Alert alert;
    alert.message = "Could not move the app";
    alert.informativeText = "Drag Tonwell into your Applications folder yourself, then open it from there.";
    dialogs.runAlert(alert);
}

// The copy's executable, as the workspace starts a bundle; none when the Info.plist names no plain file.
std::optional<std::filesystem::path> executableIn(const std::filesystem::path& bundle, const Bundle& info) {
    auto name = info.infoValue("CFBundleExecutable");
    auto text = name ? name->asString() : nullptr;
    // An empty name, "." or "..", or any name with a slash is refused, so the path stays inside
    // Contents/MacOS.
    if (!text || text->empty() || *text == "." || *text == ".." || text->find('/') != std::string::npos)
        return std::nullopt;
    return bundle / "Contents" / "MacOS" / *text;
}
} // namespace

std::vector<std::string> MoveToApplications::relaunchArguments(const std::filesystem::path& executable,
                                                               long long waitFor) {
    return {"-c", relaunchScript, shellName, executable.string(), std::to_string(waitFor)};
}

bool MoveToApplications::offerIfNeeded(const Machine& machine, std::function<void()> terminate) {
    if (!machine.bundle.needsMoving())
        return false;
    Alert offer;
    offer.message = "Move Tonwell to Applications?";
    offer.informativeText =
        "It needs to live in your Applications folder to keep its permissions and start at login.";
    offer.buttons = {"Move to Applications", "Not Now"};
    // Button 0 is "Move to Applications"; any other answer leaves the app where it is.
    if (machine.dialogs.runAlert(offer).button != 0)
        return false;

    const auto destination = machine.bundle.installLocation();
    // The error itself is neither shown nor logged; the alert tells the user what to do instead.
    if (machine.files.fileExists(destination) && machine.files.trashItem(destination)) {
        showFailure(machine.dialogs);
        return false;
    }
    if (machine.files.copyItem(machine.bundle.bundlePath(), destination)) {
        showFailure(machine.dialogs);
        return false;
    }
    // The copy's Info.plist is this one's.
    auto executable = executableIn(destination, machine.bundle);
    if (!executable || !machine.launcher.launch(
                           "/bin/sh", relaunchArguments(*executable, QCoreApplication::applicationPid()))) {
        showFailure(machine.dialogs);
        return false;
    }
    // terminate is queued, not called, so the caller sees true and returns before the quit
    // happens.
    machine.dispatch.async(std::move(terminate));
    return true;
}

} // namespace tw
