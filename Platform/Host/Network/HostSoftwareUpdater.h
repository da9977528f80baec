#pragma once

#include "HostSoftwareUpdates.h"
#include "Platform/UpdateConfiguration.h"
#include "UpdateFeed.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <memory>
#include <variant>

class QNetworkReply;

namespace tw::host {

// One bundle's updater (see HostSoftwareUpdates). Main thread; unpacking and installing run on the
// serial queue "tonwell.updates".
class HostSoftwareUpdater : public SoftwareUpdater {
public:
    HostSoftwareUpdater(const Bundle& hostBundle, const Bundle& applicationBundle, UpdateUserDriver& driver,
                        Dispatch& dispatch, const HostSoftwareUpdates::Options& options);
    ~HostSoftwareUpdater() override;

    std::optional<std::string> start() override;
    std::optional<std::string> feedURL() const override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool value) override;
    void checkForUpdates() override;

private:
    void check(bool userInitiated);
    void received(const UpdateFeed& feed);
    void download(const UpdateFeed& feed);
    void install(const UpdateFeed& feed, std::filesystem::path archive);
    void finish(UpdateUserDriver::Outcome outcome, const std::string& text);
    void fail(const std::string& line);
    // GETs `url` over https; `done` gets the body (or, with `into`, the body is written there, `progress`
    // hearing the bytes written so far) or why it failed. Bodies longer than `limit` are cut off as
    // failures.
    void get(const std::string& url, std::uint64_t limit, const std::filesystem::path& into,
             std::function<void(std::uint64_t written)> progress,
             std::function<void(std::optional<std::string> body, std::string error)> done);
    std::filesystem::path settingsFile() const;

    const Bundle& host_;
    const Bundle& application_;
    UpdateUserDriver& driver_;
    Dispatch& dispatch_;
    HostSoftwareUpdates::Options options_;
    std::variant<UpdateConfiguration, std::string> configuration_;
    QNetworkAccessManager network_;
    QSslConfiguration ssl_;
    bool busy_ = false;
    bool userInitiated_ = false;
    // The user waits for this check: it shows its progress and whatever way it ends.
    bool watched_ = false;
    CancellableRef schedule_;
    LifetimeToken token_;
};

} // namespace tw::host
