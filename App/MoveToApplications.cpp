#include "App/MoveToApplications.h"

namespace tw {

namespace {
void showFailure(Dialogs& dialogs) {
    Alert alert;
    alert.message = "Could not move the app";
    alert.informativeText = "Drag Tonwell into your Applications folder yourself, then open it from there.";
    dialogs.runAlert(alert);
}
} // namespace

std::vector<std::string> MoveToApplications::relaunchArguments(const std::string& destination) {
    return {"-c", relaunchScript, shellName, destination};
}

bool MoveToApplications::offerIfNeeded(const Machine& machine, std::function<void()> terminate) {
    if (!machine.bundle.needsMoving())
        return false;
    Alert offer;
    offer.message = "Move Tonwell to Applications?";
    offer.informativeText =
        "It needs to live in your Applications folder to keep its permissions and start at login.";
    offer.buttons = {"Move to Applications", "Not Now"};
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
    if (!machine.launcher.launch("/bin/sh", relaunchArguments(destination.string()))) {
        showFailure(machine.dialogs);
        return false;
    }
    machine.dispatch.async(std::move(terminate));
    return true;
}

} // namespace tw
