/*
 * Checks an application bundle's update feed over https, offers or downloads a newer build, then
 * verifies and swaps it in. A check flows through check, received, download and install, each
 * handing on to the next through callbacks, and each path ends in finish or fail. Those two clear
 * busy_, userInitiated_ and watched_, which lets the next check start. Network traffic and user
 * feedback stay on the main thread, while reading, verifying and unpacking the archive run on the
 * "tonwell.updates" queue and report back through dispatch. A weak LifetimeToken handle guards
 * every deferred callback against the updater having been destroyed.
 */
#include "HostSoftwareUpdater.h"

#include "Platform/Bundle.h"
#include "Platform/Host/PlistCodec.h"
#include "UpdateArchive.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tw::host {

namespace {
using Outcome = UpdateUserDriver::Outcome;

constexpr const char* automaticDownloadsKey = "automaticDownloads";
// A transfer that moves no data for this long is aborted by Qt.
constexpr int transferTimeoutMs = 60 * 1000;

// None when the key is absent or its value is not a string; the Bundle overload below follows the
// same rule.
std::optional<std::string> infoString(const PlistDictionary& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end() || !it->second.asString())
        return std::nullopt;
    return *it->second.asString();
}

std::optional<std::string> infoString(const Bundle& bundle, const char* key) {
    auto value = bundle.infoValue(key);
    if (!value || !value->asString())
        return std::nullopt;
    return *value->asString();
}

// None when the file cannot be opened or holds more than `limit` bytes; the whole file is read
// before the size is compared.
std::optional<std::string> readFile(const std::filesystem::path& path, std::uint64_t limit) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    if (!file)
        return std::nullopt;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

// Unpacks the verified archive beside the running bundle, checks that it holds the same program at the
// offered build, and swaps it in. Runs off the main thread on values only. None on success.
std::optional<std::string> installArchive(const std::string& archive, const std::filesystem::path& bundle,
                                          const std::string& identifier, const std::string& build) {
    // mkdtemp replaces the XXXXXX in place, so `pattern` becomes the path of the hidden folder it
    // made next to the bundle.
    std::string pattern =
        (bundle.parent_path() / ("." + bundle.filename().string() + ".update-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return "cannot make a folder beside " + bundle.string() + ": " + std::strerror(errno);
    std::filesystem::path staging = pattern;
    // Wrapped in a lambda so that every early return still reaches the cleanup of the staging
    // folder below.
    auto result = [&]() -> std::optional<std::string> {
        if (auto why = UpdateArchive::unpack(archive, staging, bundle.filename().string()))
            return "archive refused: " + *why;
        auto staged = staging / bundle.filename();
        auto plist = readFile(staged / "Contents" / "Info.plist", 1 << 20);
        auto info = plist ? PlistCodec::decode(*plist) : std::nullopt;
        auto* dictionary = info ? info->asDictionary() : nullptr;
        if (!dictionary)
            return std::string("archive refused: no readable Contents/Info.plist");
        // A missing key gives none, which never equals `identifier`, so an archive without an
        // identifier is refused too.
        if (infoString(*dictionary, "CFBundleIdentifier") != identifier)
            return std::string("archive refused: it holds another program");
        if (infoString(*dictionary, "CFBundleVersion") != build)
            return "archive refused: it holds another build than " + build;
        if (auto why = UpdateArchive::replace(bundle, staged))
            return "install failed: " + *why;
        return std::nullopt;
    }();
    // Removal errors are ignored; the outcome of the install is what gets returned.
    std::error_code ec;
    // The staging folder holds the failed unpacking, or the old copy after the swap.
    std::filesystem::remove_all(staging, ec);
    return result;
}
} // namespace

HostSoftwareUpdater::HostSoftwareUpdater(const Bundle& hostBundle, const Bundle& applicationBundle,
                                         UpdateUserDriver& driver, Dispatch& dispatch,
                                         const HostSoftwareUpdates::Options& options)
    : host_(hostBundle), application_(applicationBundle), driver_(driver), dispatch_(dispatch),
      options_(options), configuration_(UpdateConfiguration::read(hostBundle)),
      ssl_(QSslConfiguration::defaultConfiguration()) {
    // The extra certificates are added to the system defaults, and peers must present a
    // certificate that verifies.
    ssl_.addCaCertificates(options_.extraCertificates);
    ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Only the redirects that stay on https.
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HostSoftwareUpdater::~HostSoftwareUpdater() {
    // Stops future scheduled checks; callbacks already queued are stopped by the lifetime token
    // instead.
    if (schedule_)
        schedule_->cancel();
}

std::optional<std::string> HostSoftwareUpdater::start() {
    // A bad configuration is returned here and nothing is scheduled.
    if (auto* problem = std::get_if<std::string>(&configuration_))
        return *problem;
    if (schedule_)
        return std::string("The updater has already started.");
    // The folder is made private before anything is scheduled, so a failure here leaves the
    // updater unstarted.
    if (auto why = UpdateArchive::makePrivateFolder(options_.folder))
        return "The updater's folder cannot be made private: " + *why;
    auto alive = token_.weak();
    schedule_ =
        dispatch_.every(options_.checkInterval, std::min(3600.0, options_.checkInterval / 10), [this, alive] {
            if (LifetimeToken::alive(alive))
                check(false);
        });
    // The first check runs right away, on a later turn of the dispatcher rather than inside
    // start().
    dispatch_.async([this, alive] {
        if (LifetimeToken::alive(alive))
            check(false);
    });
    return std::nullopt;
}

std::optional<std::string> HostSoftwareUpdater::feedURL() const {
    // Without a valid configuration the raw Info.plist value is still reported, with an empty
    // string treated as none.
    if (auto* config = std::get_if<UpdateConfiguration>(&configuration_))
        return config->feedURL;
    auto feed = infoString(host_, SoftwareUpdateFramework::feedURLKey);
    return feed && !feed->empty() ? feed : std::nullopt;
}

std::filesystem::path HostSoftwareUpdater::settingsFile() const {
    return options_.folder / "updater.ini";
}

bool HostSoftwareUpdater::automaticallyDownloadsUpdates() const {
    QSettings settings(QString::fromStdString(settingsFile().string()), QSettings::IniFormat);
    // A missing file or key reads as false.
    return settings.value(automaticDownloadsKey, false).toBool();
}

void HostSoftwareUpdater::setAutomaticallyDownloadsUpdates(bool value) {
    // On failure the choice is only logged and not stored.
    if (auto why = UpdateArchive::makePrivateFolder(options_.folder)) {
        options_.log("updates: could not keep the automatic-download setting: " + *why);
        return;
    }
    QSettings settings(QString::fromStdString(settingsFile().string()), QSettings::IniFormat);
    settings.setValue(automaticDownloadsKey, value);
    settings.sync();
}

void HostSoftwareUpdater::checkForUpdates() {
    check(true);
}

void HostSoftwareUpdater::check(bool userInitiated) {
    // A check under way answers the user too.
    userInitiated_ = userInitiated_ || userInitiated;
    watched_ = watched_ || userInitiated;
    if (busy_)
        return;
    if (watched_)
        driver_.showProgress("Checking for updates…", std::nullopt);
    auto* config = std::get_if<UpdateConfiguration>(&configuration_);
    if (!config) {
        fail("updates: cannot check: " + std::get<std::string>(configuration_));
        return;
    }
    // Set only once the configuration is known to be valid; fail resets it on every error path.
    busy_ = true;
    get(config->feedURL, UpdateFeed::maxBytes, {}, {},
        [this](std::optional<std::string> body, std::string error) {
            if (!body) {
                fail("updates: feed " + error);
                return;
            }
            auto parsed = UpdateFeed::parse(*body);
            if (auto* why = std::get_if<std::string>(&parsed)) {
                fail("updates: feed malformed: " + *why);
                return;
            }
            received(std::get<UpdateFeed>(parsed));
        });
}

void HostSoftwareUpdater::received(const UpdateFeed& feed) {
    // What is installed now, not what this process started from: an update installed earlier runs only
    // from the next start.
    auto plist = readFile(application_.bundlePath() / "Contents" / "Info.plist", 1 << 20);
    auto info = plist ? PlistCodec::decode(*plist) : std::nullopt;
    auto* dictionary = info ? info->asDictionary() : nullptr;
    // An unreadable plist or build counts as the empty string; compareBuilds decides whether that
    // compares at all.
    auto installed = dictionary ? infoString(*dictionary, "CFBundleVersion").value_or("") : "";
    auto order = UpdateFeed::compareBuilds(feed.build, installed);
    if (!order) {
        fail("updates: the installed build number is unreadable: " + installed);
        return;
    }
    // Zero or less means the feed's build is not newer than the installed one.
    if (*order <= 0) {
        auto version = dictionary ? infoString(*dictionary, "CFBundleShortVersionString") : std::nullopt;
        finish(Outcome::upToDate,
               version ? "Tonwell " + *version + " is the newest version." : "Tonwell is up to date.");
        return;
    }
    // Scheduled checks download without asking when the user allowed it; a check the user asked
    // for always offers first.
    if (!userInitiated_ && automaticallyDownloadsUpdates()) {
        download(feed);
        return;
    }
    auto alive = token_.weak();
    driver_.offerUpdate(feed.version, userInitiated_, [this, alive, feed](bool install) {
        if (!LifetimeToken::alive(alive))
            return;
        if (install) {
            // The user waits for what they chose, even from a scheduled offer.
            watched_ = true;
            download(feed);
        } else {
            // Empty text, so declining shows nothing.
            finish(Outcome::upToDate, {});
        }
    });
}

void HostSoftwareUpdater::download(const UpdateFeed& feed) {
    if (auto why = UpdateArchive::makePrivateFolder(options_.folder)) {
        fail("updates: download failed: " + *why);
        return;
    }
    // A fixed name inside the private folder; each download truncates it.
    auto archive = options_.folder / "update.zip";
    std::function<void(std::uint64_t)> progress;
    if (watched_) {
        std::string text = "Downloading Tonwell " + feed.version + "…";
        driver_.showProgress(text, 0.0);
        progress = [this, text, length = feed.length](std::uint64_t received) {
            // With a known length the fraction is received over length, for example 5 MB of 20 MB
            // gives 0.25; a zero length shows indeterminate progress.
            driver_.showProgress(text, length ? static_cast<double>(received) / static_cast<double>(length)
                                              : std::optional<double>());
        };
    }
    get(feed.url, feed.length, archive, std::move(progress),
        [this, feed, archive](std::optional<std::string>, std::string error) {
            // The body arrives empty because it went to the file, so only the error is checked; a
            // partial file is deleted.
            if (!error.empty()) {
                std::error_code ec;
                std::filesystem::remove(archive, ec);
                fail("updates: download " + error);
                return;
            }
            install(feed, archive);
        });
}

void HostSoftwareUpdater::install(const UpdateFeed& feed, std::filesystem::path archive) {
    // Only reached after check found a valid configuration. The values below are copied into the
    // task because it runs on another thread.
    auto key = std::get<UpdateConfiguration>(configuration_).publicKey;
    auto bundle = application_.bundlePath();
    auto identifier = application_.identifier().value_or("");
    auto alive = token_.weak();
    auto& dispatch = dispatch_;
    if (watched_)
        driver_.showProgress("Installing Tonwell " + feed.version + "…", std::nullopt);
    dispatch_.queue("tonwell.updates")
        ->async([this, alive, feed, archive, key, bundle, identifier, &dispatch] {
            auto why = [&]() -> std::optional<std::string> {
                auto bytes = readFile(archive, UpdateArchive::maxArchiveBytes);
                // The archive must be exactly the length the feed gives, not merely within it.
                if (!bytes || bytes->size() != feed.length)
                    return std::string("archive refused: not the length the feed gives");
                // The signature is checked against the configured key before anything is unpacked.
                if (!UpdateArchive::verify(*bytes, feed.signature, key))
                    return std::string("archive refused: the signature does not match");
                if (bundle.extension() != ".app" || identifier.empty())
                    return std::string("install failed: the running program is not in a bundle");
                return installArchive(*bytes, bundle, identifier, feed.build);
            }();
            std::error_code ec;
            // The downloaded archive is deleted whether the install succeeded or failed.
            std::filesystem::remove(archive, ec);
            // The result goes back to the main thread, where finish and fail may run.
            dispatch.async([this, alive, why, version = feed.version] {
                if (!LifetimeToken::alive(alive))
                    return;
                if (why)
                    fail("updates: " + *why);
                else
                    finish(Outcome::installed,
                           "Tonwell " + version + " is installed and runs from the next start.");
            });
        });
}

void HostSoftwareUpdater::finish(Outcome outcome, const std::string& text) {
    // Reset before reporting so that a new check can start from the outcome's handler.
    bool userInitiated = std::exchange(userInitiated_, false);
    bool watched = std::exchange(watched_, false);
    busy_ = false;
    // A scheduled check tells only of what it installed; its failures are in the log.
    if (!text.empty() && (watched || outcome == Outcome::installed))
        driver_.showOutcome(outcome, text, userInitiated);
}

void HostSoftwareUpdater::fail(const std::string& line) {
    options_.log(line);
    // The full line goes to the log; the user sees what follows the first ": ", so "updates: feed
    // malformed: x" shows "feed malformed: x".
    finish(Outcome::failed, line.substr(line.find(": ") + 2));
}

void HostSoftwareUpdater::get(const std::string& url, std::uint64_t limit, const std::filesystem::path& into,
                              std::function<void(std::uint64_t)> progress,
                              std::function<void(std::optional<std::string>, std::string)> done) {
    // Checked before the request; the final address is checked again after any redirects.
    if (!UpdateConfiguration::isHttps(url)) {
        done(std::nullopt, "refused, not https: " + url);
        return;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    request.setSslConfiguration(ssl_);
    request.setTransferTimeout(transferTimeoutMs);
    std::shared_ptr<QFile> file;
    if (!into.empty()) {
        // O_NOFOLLOW refuses a symbolic link at the path; the file is truncated and made readable
        // by its owner only.
        int fd = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        file = std::make_shared<QFile>();
        // The QFile takes over the descriptor only if opening succeeds; otherwise it is closed by
        // hand.
        if (fd < 0 || !file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            done(std::nullopt, std::string("failed: cannot write ") + into.string());
            return;
        }
    }
    auto* reply = network_.get(request);
    // Shared state, so both lambdas below, which capture by value, see the same counters.
    auto body = std::make_shared<std::string>();
    auto received = std::make_shared<std::uint64_t>(0);
    auto tooLong = std::make_shared<bool>(false);
    // Bytes are counted before they are stored: with a limit of 100, 80 received and a 30-byte
    // chunk give 110, so the transfer is aborted and the chunk dropped.
    auto take = [=] {
        auto chunk = reply->readAll();
        *received += static_cast<std::uint64_t>(chunk.size());
        if (*received > limit) {
            *tooLong = true;
            reply->abort();
        } else if (file) {
            file->write(chunk);
            if (progress && !chunk.isEmpty())
                progress(*received);
        } else {
            body->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    auto alive = token_.weak();
    QObject::connect(reply, &QNetworkReply::finished, reply, [=] {
        // Freed later rather than at once, since this runs inside the reply's own signal.
        reply->deleteLater();
        // Replies end when the updater goes; nothing is reported then.
        if (!LifetimeToken::alive(alive))
            return;
        // Takes whatever data is left that readyRead has not delivered yet.
        if (!*tooLong && reply->error() == QNetworkReply::NoError)
            take();
        bool written = !file || (file->flush() && file->error() == QFileDevice::NoError);
        if (file)
            file->close();
        // Checked before the network error, because the abort above also sets an error.
        if (*tooLong) {
            done(std::nullopt, "failed: longer than " + std::to_string(limit) + " bytes");
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            done(std::nullopt, "failed: " + reply->errorString().toStdString());
            return;
        }
        // The address after redirects must still be https.
        if (reply->url().scheme() != QLatin1String("https")) {
            done(std::nullopt, "refused, not https: " + reply->url().toString().toStdString());
            return;
        }
        if (!written) {
            done(std::nullopt, "failed: cannot write " + into.string());
            return;
        }
        // When writing to a file the body is empty and the data is on disk.
        done(std::move(*body), {});
    });
}

} // namespace tw::host
