/*
 * Keeps an autostart .desktop file in step with the login item. status parses the file,
 * registerItem writes it and unregisterItem deletes it. A QFileSystemWatcher follows the file, or
 * the nearest existing folder above it. Every change, whether seen on disk or made here, re-arms
 * the watch and re-reads the status. Observers are told on the main queue, and only when the
 * status differs from last_.
 */
#include "HostLoginItem.h"

#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QString>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tw::host {

namespace {
constexpr const char* noSuchItem = "Invalid argument";

// Strips spaces, tabs and carriage returns from both ends, so CRLF files parse too: "  Hidden =
// true\r" becomes "Hidden = true", and an all-blank line becomes empty.
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}
} // namespace

HostLoginItem::HostLoginItem(Dispatch& dispatch, std::filesystem::path entry,
                             std::filesystem::path executable, Work openSettings)
    : dispatch_(dispatch), entry_(std::move(entry)), executable_(std::move(executable)),
      openSettings_(std::move(openSettings)), watcher_(std::make_unique<QFileSystemWatcher>()),
      last_(status()) {
    // Both signals lead to changedOnDisk, which re-arms the watch each time.
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, [this] { changedOnDisk(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, [this] { changedOnDisk(); });
    watch();
}

HostLoginItem::~HostLoginItem() = default;

std::filesystem::path HostLoginItem::defaultEntry(const std::string& name) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = config && *config ? std::filesystem::path(config)
                                                   : std::filesystem::path(home ? home : "") / ".config";
    return base / "autostart" / (name + ".desktop");
}

// Only keys inside the [Desktop Entry] group count, and the first switch-off key decides. A file
// that opens and has neither key, even an empty one, is enabled.
LoginItemStatus HostLoginItem::status() const {
    std::ifstream in(entry_);
    if (!in)
        return LoginItemStatus::notRegistered;
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.starts_with('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inEntry || equals == std::string::npos)
            continue;
        const auto key = trimmed(line.substr(0, equals));
        const auto value = trimmed(line.substr(equals + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return LoginItemStatus::requiresApproval;
    }
    return LoginItemStatus::enabled;
}

std::optional<std::string> HostLoginItem::registerItem() {
    // An entry that is already there, switched off or not, is left untouched and counts as
    // success.
    if (status() != LoginItemStatus::notRegistered)
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(entry_.parent_path(), error);
    if (error)
        return error.message();
    // QSaveFile writes to a temporary file and replaces the entry only at commit, so a reader
    // never sees half a file.
    QSaveFile file(QString::fromStdString(entry_.string()));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().toStdString();
    // Name is the file's stem, so "x.desktop" gives Name=x; Exec is quoted so that a path with
    // spaces stays one argument.
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + entry_.stem().string() +
                             "\nExec=\"" + executable_.string() + "\"\nX-GNOME-Autostart-enabled=true\n";
    file.write(text.data(), qint64(text.size()));
    if (!file.commit())
        return file.errorString().toStdString();
    // The change is reported at once rather than waiting for the watcher; if the watcher fires
    // too, the unchanged status stops a second notice.
    changedOnDisk();
    return std::nullopt;
}

std::optional<std::string> HostLoginItem::unregisterItem() {
    std::error_code error;
    // remove returns false with no error when the entry is absent, hence noSuchItem.
    if (!std::filesystem::remove(entry_, error))
        return error ? error.message() : std::string(noSuchItem);
    changedOnDisk();
    return std::nullopt;
}

void HostLoginItem::openLoginItemsSettings() {
    if (openSettings_)
        openSettings_();
}

ObserverTokenPtr HostLoginItem::observeStatusChanges(Work handler) {
    return observers_.add(statusChanged, std::move(handler));
}

// The entry when it exists, else the nearest folder above it that does, so that its creation is seen.
void HostLoginItem::watch() {
    if (auto watched = watcher_->files() + watcher_->directories(); !watched.isEmpty())
        watcher_->removePaths(watched);
    std::error_code error;
    if (std::filesystem::exists(entry_, error))
        watcher_->addPath(QString::fromStdString(entry_.string()));
    for (auto folder = entry_.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::is_directory(folder, error)) {
            watcher_->addPath(QString::fromStdString(folder.string()));
            break;
        }
        // The parent of the root is the root itself, so without this check the walk would not end
        // for an absolute path.
        if (folder == folder.root_path())
            break;
    }
}

void HostLoginItem::changedOnDisk() {
    watch();
    const auto now = status();
    if (now == last_)
        return;
    last_ = now;
    // As on a Mac, observers hear of it on the main queue, after the call that changed it.
    dispatch_.async([this, weak = token_.weak()] {
        // token_ dies with this object, so a notice posted before destruction is dropped.
        if (LifetimeToken::alive(weak))
            observers_.notify(statusChanged);
    });
}

} // namespace tw::host
