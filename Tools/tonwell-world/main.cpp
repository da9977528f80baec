// tonwell-world: sends steps to the simulated Mac of the running agent, e.g.
//   tonwell-world '{"connect": "4C:87:5D:1A:22:E0"}'
// Each argument is one step (or an array of steps) as JSON; with no argument the steps are read from
// standard input, one per line. `tonwell-world --footprint` instead prints what the agent keeps (the sizes
// of its maps and lists and what it holds registered on the simulated Mac) as one JSON object.
// Exits 0 when every step ran, 1 when one was refused, 2 when no agent answers.
#include "Platform/Host/WorldBusFace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <cstdio>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr const char* agentName = "com.marbleford.tonwell";

// Calls the agent's world face; the reply's text, or the exit status with the reason printed.
std::variant<std::string, int> call(QDBusConnection& bus, const char* method, const QVariantList& arguments) {
    auto call = QDBusMessage::createMethodCall(agentName, tw::host::WorldBusFace::path,
                                               tw::host::WorldBusFace::interface, method);
    call.setArguments(arguments);
    QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        bool noAgent = reply.errorName() != tw::host::WorldBusFace::failed;
        std::fprintf(stderr, "tonwell-world: %s\n", reply.errorMessage().toUtf8().constData());
        return noAgent ? 2 : 1;
    }
    return reply.arguments().value(0).toString().toStdString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool footprint = argc == 2 && std::string(argv[1]) == "--footprint";
    std::vector<std::string> steps;
    for (int i = 1; i < argc && !footprint; ++i)
        steps.emplace_back(argv[i]);
    if (steps.empty() && !footprint)
        for (std::string line; std::getline(std::cin, line);)
            if (!line.empty())
                steps.push_back(line);

    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "tonwell-world: no session bus\n");
        return 2;
    }
    if (footprint) {
        auto answer = call(bus, "Footprint", {});
        if (auto* status = std::get_if<int>(&answer))
            return *status;
        std::printf("%s\n", std::get<std::string>(answer).c_str());
        return 0;
    }
    for (const auto& step : steps)
        if (auto answer = call(bus, "Step", {QString::fromStdString(step)});
            auto* status = std::get_if<int>(&answer))
            return *status;
    return 0;
}
