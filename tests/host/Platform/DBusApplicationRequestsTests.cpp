#include "Platform/Host/DBusApplicationRequests.h"
#include "tests/host/HostTestSupport.h"

#include <QDBusConnectionInterface>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tw::host {
namespace {

using test::runUntil;

const std::string kName = "com.marbleford.tonwell.test.reopen";

// A running program on its own connection, owning a name and counting the requests it acts on. Its
// callers are taken as another user when `foreign`.
struct Running {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "running");
    int quits = 0;
    int reopens = 0;
    std::vector<std::string> errors;
    std::unique_ptr<DBusApplicationRequests> requests;

    explicit Running(bool foreign = false) {
        DBusApplicationRequests::UidLookup lookup;
        if (foreign)
            lookup = [](const std::string&, auto answer) { answer(::getuid() + 1); };
        requests = std::make_unique<DBusApplicationRequests>(
            bus, [this] { ++quits; }, [this](const std::string& line) { errors.push_back(line); }, lookup);
        requests->setReopen([this] { ++reopens; });
        bus.registerService(QString::fromStdString(kName));
    }
    ~Running() {
        requests.reset();
        QDBusConnection::disconnectFromBus("running");
    }
};

TEST(DBusApplicationRequests, AReopenRequestIsConfirmedOnReceiptAndActedOnForTheSameUserOnly) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    auto caller = QDBusConnection::sessionBus();
    {
        Running program;
        EXPECT_EQ(DBusApplicationRequests::requestReopen(caller, kName), std::nullopt);
        EXPECT_TRUE(runUntil([&] { return program.reopens == 1; }));
        EXPECT_EQ(program.quits, 0);
        EXPECT_TRUE(program.errors.empty());
    }
    {
        Running program(true);
        EXPECT_EQ(DBusApplicationRequests::requestReopen(caller, kName), std::nullopt);
        EXPECT_TRUE(runUntil([&] { return !program.errors.empty(); }));
        EXPECT_EQ(program.reopens, 0);
        EXPECT_NE(program.errors[0].find("reopen request from "), std::string::npos) << program.errors[0];
        EXPECT_NE(program.errors[0].find(" ignored: it runs as another user"), std::string::npos);
    }
    // Nobody owns the name: the failure says so at once rather than waiting out the time limit.
    auto failure = DBusApplicationRequests::requestReopen(caller, kName, 60000);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
}

} // namespace
} // namespace tw::host
