/*
 * Tests the bus face through which another connection of the same user steers the agent's world:
 * it runs the caller's step before replying, passes a refusal back as the error, and answers
 * Footprint and Observe requests. The rig connects twice to the session bus, as the agent and as a
 * peer, and calls the face from the peer while spinning the event loop. Every request first looks
 * up the caller's Unix user, either from the bus daemon or from an answer the test sets in its
 * place; any user other than the agent's own, or one that cannot be told, is refused before the
 * step handler, the footprint reader or the observer runs.
 */
#include "Platform/Host/BusPeer.h"
#include "Platform/Host/WorldBusFace.h"
#include "tests/host/HostTestSupport.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tw::host::test {
namespace {

// A second connection of the same user calls the face the way tonwell-world does.
// The daemon's answer for the caller's user can be replaced, as if another user called.
struct FaceRig {
    // Every step the face handed to its handler, in order.
    std::vector<std::string> steps;
    // Returned by the step handler; left empty, the call succeeds, otherwise its text becomes the
    // error.
    std::string refusal;
    // The outer empty asks the real daemon; an inner empty stands for a caller whose user cannot
    // be told.
    std::optional<std::optional<unsigned>> callerUser; // none: ask the bus daemon
    // Every bus name the face looked up, in order.
    std::vector<std::string> askedAbout;
    QDBusConnection agent = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "world-agent");
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "world-peer");
    // The face answers on the agent connection; the peer is a separate connection to call it from.
    WorldBusFace face{agent,
                      [this](const std::string& json) {
                          steps.push_back(json);
                          return refusal;
                      },
                      [this](const std::string& name, auto answer) {
                          askedAbout.push_back(name);
                          if (callerUser)
                              answer(*callerUser);
                          else
                              askUnixUser(agent, QString::fromStdString(name), &face, std::move(answer));
                      }};
    ~FaceRig() {
        // Named connections stay open until dropped by name, and a later rig reuses these names.
        QDBusConnection::disconnectFromBus("world-agent");
        QDBusConnection::disconnectFromBus("world-peer");
    }

    // "ok", or the error's text.
    std::string call(const QString& json) {
        auto reply = ask("Step", {json});
        // Any successful reply counts as "ok", whatever its text.
        return reply.starts_with("error: ") ? reply : "ok";
    }
    // The reply's text, or the error's.
    std::string ask(const char* method, const QVariantList& arguments = {}) {
        // Addressed to the agent connection's unique name at the face's path and interface.
        auto message = QDBusMessage::createMethodCall(agent.baseService(), WorldBusFace::path,
                                                      WorldBusFace::interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = peer.asyncCall(message);
        // Both connections are served by this thread, so a blocking call would wait on itself; the
        // loop runs until the reply arrives.
        runUntil([&] { return pending.isFinished(); });
        QDBusPendingReply<QString> reply = pending;
        return reply.isError() ? "error: " + reply.error().message().toStdString()
                               : reply.value().toStdString();
    }
};

TEST(WorldBusFace, RunsTheStepBeforeRepliesAndPassesRefusalsOn) {
    FaceRig rig;
    ASSERT_TRUE(rig.face.registered());
    EXPECT_EQ(rig.call(R"({"wake": true})"), "ok");
    EXPECT_EQ(rig.steps, (std::vector<std::string>{R"({"wake": true})"}));

    rig.refusal = "world step: unknown step \"fly\"";
    // The handler's refusal text reaches the caller unchanged as the error message.
    EXPECT_EQ(rig.call(R"({"fly": 1})"), "error: world step: unknown step \"fly\"");

    // Too large: refused unread.
    EXPECT_EQ(rig.call(QString(WorldBusFace::maxBytes + 1, 'x')), "error: the step is too large");
    // Only "wake" and "fly" reached the handler.
    EXPECT_EQ(rig.steps.size(), 2u);
}

TEST(WorldBusFace, AnotherUserOrAnUnknownOneIsRefusedBeforeTheStepRuns) {
    FaceRig rig;
    ASSERT_TRUE(rig.face.registered());
    // First a user one above the caller's own, then a user that cannot be told.
    for (std::optional<unsigned> user :
         {std::optional<unsigned>(::getuid() + 1), std::optional<unsigned>()}) {
        rig.callerUser = user;
        EXPECT_EQ(rig.call(R"({"wake": true})"), "error: only the agent's own user may steer its world");
    }
    EXPECT_TRUE(rig.steps.empty());
    // The peer's unique name was asked about once for each refused call.
    EXPECT_EQ(rig.askedAbout, std::vector<std::string>(2, rig.peer.baseService().toStdString()));
    rig.callerUser = ::getuid();
    EXPECT_EQ(rig.call(R"({"wake": true})"), "ok");
}

TEST(WorldBusFace, TellsTheFootprintOnlyToItsOwnUserAndOnlyOnceTheAgentIsThere) {
    FaceRig rig;
    ASSERT_TRUE(rig.face.registered());
    // Until a footprint reader is set, the face answers with this error.
    EXPECT_EQ(rig.ask("Footprint"), "error: the agent has not started");

    int reads = 0;
    rig.face.setFootprintReader([&]() -> std::optional<std::string> {
        ++reads;
        return R"({"volume.taps":0})";
    });
    EXPECT_EQ(rig.ask("Footprint"), R"({"volume.taps":0})");

    rig.callerUser = ::getuid() + 1;
    EXPECT_EQ(rig.ask("Footprint"), "error: only the agent's own user may steer its world");
    // The refused call never reached the reader.
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(rig.steps.empty());
}

// Observing only reads, and only for the agent's own user.
TEST(WorldBusFace, AnswersObservationsToItsOwnUserOnly) {
    FaceRig rig;
    ASSERT_TRUE(rig.face.registered());
    // Until an observer is set, the face answers with this error.
    EXPECT_EQ(rig.ask("Observe"), "error: nothing to observe");
    int observed = 0;
    rig.face.setObserver([&] {
        ++observed;
        return std::string(R"({"heard": 0.5})");
    });
    EXPECT_EQ(rig.ask("Observe"), R"({"heard": 0.5})");
    rig.callerUser = ::getuid() + 1;
    EXPECT_EQ(rig.ask("Observe"), "error: only the agent's own user may steer its world");
    // The refused call never reached the observer, and no observation counted as a step.
    EXPECT_EQ(observed, 1);
    EXPECT_TRUE(rig.steps.empty());
}

} // namespace
} // namespace tw::host::test
