// tonwell-world: sends steps to the simulated Mac of the running agent, e.g.
//   tonwell-world '{"connect": "4C:87:5D:1A:22:E0"}'
// Each argument is one step (or an array of steps) as JSON; with no argument the steps are read from
// standard input, one per line. Exits 0 when every step ran, 1 when one was refused, 2 when no agent answers.
#include "Platform/Host/WorldBusFace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {
constexpr const char* agentName = "com.marbleford.tonwell";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i)
        steps.emplace_back(argv[i]);
    if (steps.empty())
        for (std::string line; std::getline(std::cin, line);)
            if (!line.empty())
                steps.push_back(line);

    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "tonwell-world: no session bus\n");
        return 2;
    }
    for (const auto& step : steps) {
        auto call = QDBusMessage::createMethodCall(agentName, tw::host::WorldBusFace::path,
                                                   tw::host::WorldBusFace::interface, "Step");
        call << QString::fromStdString(step);
        QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            bool noAgent = reply.errorName() != tw::host::WorldBusFace::failed;
            std::fprintf(stderr, "tonwell-world: %s\n", reply.errorMessage().toUtf8().constData());
            return noAgent ? 2 : 1;
        }
    }
    return 0;
}
