// tonwell-world: sends steps to the simulated Mac of the running agent, e.g.
//   tonwell-world '{"connect": "4C:87:5D:1A:22:E0"}'
// Each argument is one step (or an array of steps) as JSON; with no argument the steps are read from
// standard input, one per line. `tonwell-world --footprint` instead prints what the agent keeps (the sizes
// of its maps and lists and what it holds registered on the simulated Mac) as one JSON object.
// Exits 0 when every step ran, 1 when one was refused, 2 when no agent answers.
#include "Platform/Host/WorldBusFace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QThread>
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

// Stops QtDBus's own thread (the one its bus interface lives in) before static destruction. Left running,
// it is stopped only by a static destructor that comes after the one of Qt's registry of types, and may
// still be busy with the last reply then: on a refusal it wakes the caller first and passes the error on
// after, looking up types in the registry no longer there, which Qt reports on standard error.
void endBusThread(const QDBusConnection& bus) {
    QThread* thread = bus.interface() ? bus.interface()->thread() : nullptr;
    if (!thread || thread == QThread::currentThread())
        return;
    thread->quit();
    thread->wait();
}

int run(int argc, char** argv) {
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int status = run(argc, argv);
    endBusThread(QDBusConnection::sessionBus());
    return status;
}
