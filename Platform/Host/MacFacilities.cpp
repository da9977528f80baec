#include "MacFacilities.h"

#include "BusPeer.h"
#include "Platform/Sim/World.h"
#include "SnapshotFacilities.h"
#include "WorldBusClient.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <unistd.h>

namespace tw::host {

MacFacilities::MacFacilities() = default;
MacFacilities::~MacFacilities() = default;

namespace {

std::optional<unsigned> userFromDaemon(QDBusConnection bus, const std::string& uniqueName) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetConnectionUnixUser");
    call << QString::fromStdString(uniqueName);
    // The daemon answers at once; a hung one must not hold start-up long.
    QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
    return reply.isValid() ? std::optional<unsigned>(reply.value()) : std::nullopt;
}

} // namespace

struct FacilitiesConnector {
    MacFacilities& f;

    static std::unique_ptr<MacFacilities> make() { return std::unique_ptr<MacFacilities>(new MacFacilities); }

    void useOwnWorld(Dispatch& dispatch, const std::filesystem::path& resourcesPath, const ErrorSink& errors,
                     const std::string& why) {
        f.client_.reset();
        f.snapshotWorkspace_.reset();
        f.snapshotWindows_.reset();
        f.world_ = std::make_unique<sim::World>(dispatch);
        std::string line = "the settings program runs on a simulated Mac of its own (" + why + ")";
        try {
            f.world_->loadScenario(resourcesPath);
        } catch (const std::exception& e) {
            line += ", and its scenario could not load: " + std::string(e.what());
        }
        errors(line);
        f.audio_ = &f.world_->audio;
        f.workspace_ = &f.world_->workspace;
        f.textInput_ = &f.world_->textInput;
        f.windows_ = &f.world_->windows;
    }

    // The clients of the agent's World; whether it answered in time decides nothing but what start-up shows.
    WorldBusClient::Outcome useAgentWorld(QDBusConnection bus, Dispatch& dispatch, const std::string& agent,
                                          const ErrorSink& errors, std::chrono::milliseconds firstAnswer) {
        f.snapshotAudio_ = std::make_unique<SnapshotAudioHardware>(dispatch);
        f.snapshotTextInput_ = std::make_unique<SnapshotTextInputSources>();
        f.snapshotWindows_ = std::make_unique<SnapshotWindowServer>();
        f.client_ = std::make_unique<WorldBusClient>(
            bus, QString::fromStdString(agent),
            [&f = f](const WorldSnapshot& snapshot) {
                f.snapshotAudio_->update(snapshot);
                f.snapshotWorkspace_->update(snapshot);
                f.snapshotTextInput_->update(snapshot);
                f.snapshotWindows_->update(snapshot);
            },
            errors);
        f.snapshotWorkspace_ = std::make_unique<SnapshotWorkspace>(
            dispatch, [client = f.client_.get()](const std::string& url) { client->openURL(url); });
        f.audio_ = f.snapshotAudio_.get();
        f.workspace_ = f.snapshotWorkspace_.get();
        f.textInput_ = f.snapshotTextInput_.get();
        f.windows_ = f.snapshotWindows_.get();

        // Start-up waits a moment for the first snapshot so that the first window shows the Mac as it is.
        std::optional<WorldBusClient::Outcome> outcome;
        QEventLoop loop;
        f.client_->whenFetched([&](WorldBusClient::Outcome o) {
            outcome = o;
            loop.quit();
        });
        f.client_->refresh();
        if (!outcome) {
            QTimer::singleShot(firstAnswer, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (outcome)
            return *outcome;
        f.client_->whenFetched({});
        errors("the agent's simulated Mac did not answer within " + std::to_string(firstAnswer.count()) +
               " ms; its devices show once it does");
        return WorldBusClient::Outcome::noAnswer;
    }
};

std::unique_ptr<MacFacilities> connectFacilities(QDBusConnection bus, Dispatch& dispatch,
                                                 const std::string& agent,
                                                 const std::filesystem::path& resourcesPath, ErrorSink errors,
                                                 FacilitiesOptions options) {
    auto facilities = FacilitiesConnector::make();
    FacilitiesConnector connector{*facilities};
    auto own = [&](const std::string& why) {
        connector.useOwnWorld(dispatch, resourcesPath, errors, why);
        return std::move(facilities);
    };
    if (!bus.isConnected())
        return own("no session bus");
    auto owners = nameOwners(bus, agent);
    if (owners.empty())
        return own("no agent on the session bus");
    auto userOf = options.userOf ? options.userOf : userFromDaemon;
    auto agentUser = userOf(bus, owners.front());
    if (!agentUser || *agentUser != options.user.value_or(::getuid()))
        return own("the agent on the session bus is another user's");
    if (connector.useAgentWorld(bus, dispatch, agent, errors, options.firstAnswer) ==
        WorldBusClient::Outcome::notServed) {
        return own("the agent serves no simulated Mac to it");
    }
    return facilities;
}

} // namespace tw::host
