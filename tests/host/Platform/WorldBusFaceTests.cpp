#include "Platform/Host/WorldBusFace.h"
#include "tests/host/HostTestSupport.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <gtest/gtest.h>

namespace tw::host::test {
namespace {

// A second connection of the same user calls the face the way tonwell-world does.
struct FaceRig {
    std::vector<std::string> steps;
    std::string refusal;
    QDBusConnection agent = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "world-agent");
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "world-peer");
    WorldBusFace face{agent, [this](const std::string& json) {
                          steps.push_back(json);
                          return refusal;
                      }};
    ~FaceRig() {
        QDBusConnection::disconnectFromBus("world-agent");
        QDBusConnection::disconnectFromBus("world-peer");
    }

    // The reply, or the error's text.
    std::string call(const QString& json) {
        auto message = QDBusMessage::createMethodCall(agent.baseService(), WorldBusFace::path,
                                                      WorldBusFace::interface, "Step");
        message << json;
        QDBusPendingCall pending = peer.asyncCall(message);
        runUntil([&] { return pending.isFinished(); });
        QDBusPendingReply<QString> reply = pending;
        return reply.isError() ? "error: " + reply.error().message().toStdString() : "ok";
    }
};

TEST(WorldBusFace, RunsTheStepBeforeRepliesAndPassesRefusalsOn) {
    FaceRig rig;
    ASSERT_TRUE(rig.face.registered());
    EXPECT_EQ(rig.call(R"({"wake": true})"), "ok");
    EXPECT_EQ(rig.steps, (std::vector<std::string>{R"({"wake": true})"}));

    rig.refusal = "world step: unknown step \"fly\"";
    EXPECT_EQ(rig.call(R"({"fly": 1})"), "error: world step: unknown step \"fly\"");

    // Too large: refused unread.
    EXPECT_EQ(rig.call(QString(WorldBusFace::maxBytes + 1, 'x')), "error: the step is too large");
    EXPECT_EQ(rig.steps.size(), 2u);
}

} // namespace
} // namespace tw::host::test
