/*
 * Feeds the settings program's view of the Mac from snapshots of a World. Four snapshot-backed
 * facilities are made once, and show() pushes each new snapshot into all of them.
 * connectFacilities decides at start-up whether the agent's World on the session bus or a locally
 * loaded World feeds them, and followAgent keeps switching later as the agent answers or leaves.
 * The fromAgent_ flag decides which source's updates reach show(). The local World is made on
 * first need and kept, but its changes are ignored while the agent is in use.
 */
#include "MacFacilities.h"

#include "BusPeer.h"
#include "Platform/Sim/World.h"
#include "SnapshotFacilities.h"
#include "WorldBusClient.h"
#include "WorldFacilitiesFace.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <unistd.h>

namespace tw::host {

MacFacilities::MacFacilities(Dispatch& dispatch, std::filesystem::path resourcesPath, ErrorSink errors)
    : dispatch_(dispatch), resourcesPath_(std::move(resourcesPath)), errors_(std::move(errors)),
      audio_(std::make_unique<SnapshotAudioHardware>(dispatch)),
      workspace_(std::make_unique<SnapshotWorkspace>(dispatch,
                                                     [this](const std::string& url) {
                                                         // Decided at each call, not at construction: while
                                                         // the agent is in use the address goes over the bus,
                                                         // otherwise to the own World if one exists; with
                                                         // neither a client nor a World the request goes
                                                         // nowhere.
                                                         if (fromAgent_ && client_)
                                                             client_->openURL(url);
                                                         else if (world_)
                                                             world_->workspace.openURL(url);
                                                     })),
      textInput_(std::make_unique<SnapshotTextInputSources>()),
      windows_(std::make_unique<SnapshotWindowServer>()) {}

MacFacilities::~MacFacilities() = default;

AudioHardware& MacFacilities::audio() {
    return *audio_;
}
Workspace& MacFacilities::workspace() {
    return *workspace_;
}
TextInputSources& MacFacilities::textInput() {
    return *textInput_;
}
WindowServer& MacFacilities::windows() {
    return *windows_;
}

// Callers pass the snapshot of whichever World is current; every facility gets the same one.
void MacFacilities::show(const WorldSnapshot& snapshot) {
    audio_->update(snapshot);
    workspace_->update(snapshot);
    textInput_->update(snapshot);
    windows_->update(snapshot);
}

void MacFacilities::useOwnWorld(const std::string& why) {
    // Cleared first so that the World watch below starts forwarding, and so that later agent
    // snapshots are taken again only after isOurs() confirms the agent.
    fromAgent_ = false;
    std::string line = "the settings program runs on a simulated Mac of its own (" + why + ")";
    // Made and loaded only the first time; later switches back reuse this World without loading
    // the scenario again.
    if (!world_) {
        world_ = std::make_unique<sim::World>(dispatch_);
        try {
            world_->loadScenario(resourcesPath_);
        } catch (const std::exception& e) {
            // A failed load does not stop the switch: the World is still used and the failure is
            // added to the reported line.
            line += ", and its scenario could not load: " + std::string(e.what());
        }
        // The watch stays installed for good but forwards changes only while the own World is the
        // one in use.
        worldWatch_ = std::make_unique<WorldWatch>(*world_, [this] {
            if (!fromAgent_)
                show(snapshotOf(*world_));
        });
    }
    // Reported on every switch, including ones that reuse an existing World.
    errors_(line);
    // Shown at once so the readers change over without waiting for the World's next change.
    show(snapshotOf(*world_));
}

void MacFacilities::followAgent(QDBusConnection bus, const std::string& agent, std::function<bool()> isOurs) {
    client_ = std::make_unique<WorldBusClient>(
        bus, QString::fromStdString(agent),
        [this, isOurs = std::move(isOurs)](const WorldSnapshot& snapshot) {
            // An agent that came after us: its World from now on, once it is known to be this user's.
            if (!fromAgent_ && !isOurs())
                return;
            // Once set, later snapshots skip the ownership check until useOwnWorld clears the flag
            // again.
            fromAgent_ = true;
            show(snapshot);
        },
        errors_);
    agentWatcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromStdString(agent), bus,
                                                          QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(agentWatcher_.get(), &QDBusServiceWatcher::serviceUnregistered, agentWatcher_.get(),
                     [this] {
                         // Only an agent that was being read forces a switch; otherwise the own
                         // World is already in use.
                         if (fromAgent_)
                             useOwnWorld("no agent on the session bus");
                     });
}

namespace {

// Asks the bus daemon which Unix user owns a connection; an error reply or the 2000 ms timeout
// gives none, which the ownership test treats as not ours.
std::optional<unsigned> userFromDaemon(QDBusConnection bus, const std::string& uniqueName) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetConnectionUnixUser");
    call << QString::fromStdString(uniqueName);
    // The daemon answers at once; a hung one must not hold start-up long.
    QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
    return reply.isValid() ? std::optional<unsigned>(reply.value()) : std::nullopt;
}

// Start-up waits a moment for the first snapshot so that the first window shows the Mac as it is; how
// the wait ended, none when nothing came in time.
std::optional<WorldBusClient::Outcome> firstFetch(WorldBusClient& client,
                                                  std::chrono::milliseconds firstAnswer) {
    std::optional<WorldBusClient::Outcome> outcome;
    QEventLoop loop;
    // The callback can run inside refresh() itself, so the outcome is checked before the loop is
    // entered.
    client.whenFetched([&](WorldBusClient::Outcome o) {
        outcome = o;
        loop.quit();
    });
    client.refresh();
    if (!outcome) {
        // Bounds the wait: whichever comes first, the answer or the timer, quits the loop; user
        // input is held back meanwhile.
        QTimer::singleShot(firstAnswer, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Drops the callback so a late answer neither writes to this function's gone `outcome` nor
    // quits a gone loop.
    if (!outcome)
        client.whenFetched({});
    return outcome;
}

} // namespace

// A friend of MacFacilities, so it can use the private constructor and set fields such as
// fromAgent_ directly.
struct FacilitiesConnector {
    static std::unique_ptr<MacFacilities> connect(QDBusConnection bus, Dispatch& dispatch,
                                                  const std::string& agent,
                                                  const std::filesystem::path& resourcesPath,
                                                  ErrorSink errors, FacilitiesOptions options) {
        std::unique_ptr<MacFacilities> f(new MacFacilities(dispatch, resourcesPath, std::move(errors)));
        // Without a bus no client is made, so client() stays null.
        if (!bus.isConnected()) {
            f->useOwnWorld("no session bus");
            return f;
        }
        // A test-supplied lookup replaces the daemon query.
        auto userOf = options.userOf ? options.userOf : userFromDaemon;
        const unsigned user = options.user.value_or(::getuid());
        // True only when the lookup gives a user and it equals the expected one; an unknown user
        // is not ours.
        auto ours = [bus, agent, userOf, user](const std::string& connection) {
            auto agentUser = userOf(bus, connection);
            return agentUser && *agentUser == user;
        };
        // Followed from the start: an agent may come, go and come again while this program runs.
        f->followAgent(bus, agent, [ours, agent] { return ours(agent); });
        auto owners = nameOwners(bus, agent);
        if (owners.empty()) {
            f->useOwnWorld("no agent on the session bus");
            return f;
        }
        // Only the first owner of the name is checked.
        if (!ours(owners.front())) {
            f->useOwnWorld("the agent on the session bus is another user's");
            return f;
        }
        // Whether it answered in time decides nothing but what start-up shows.
        f->fromAgent_ = true;
        // fromAgent_ is already set, so the first snapshot passes the callback without another
        // ownership query and is shown.
        auto outcome = firstFetch(*f->client_, options.firstAnswer);
        // After a timeout the facilities stay on the agent and stay empty until its first snapshot
        // arrives.
        if (!outcome)
            f->errors_("the agent's simulated Mac did not answer within " +
                       std::to_string(options.firstAnswer.count()) + " ms; its devices show once it does");
        else if (*outcome == WorldBusClient::Outcome::notServed)
            f->useOwnWorld("the agent serves no simulated Mac to it");
        return f;
    }
};

// Public entry point; it forwards everything to the connector.
std::unique_ptr<MacFacilities> connectFacilities(QDBusConnection bus, Dispatch& dispatch,
                                                 const std::string& agent,
                                                 const std::filesystem::path& resourcesPath, ErrorSink errors,
                                                 FacilitiesOptions options) {
    return FacilitiesConnector::connect(std::move(bus), dispatch, agent, resourcesPath, std::move(errors),
                                        std::move(options));
}

} // namespace tw::host
