// A simulated day of the agent (tests/support/SimulatedDay.h) paced at 1000× virtual speed, a virtual
// minute every 60 ms, with the Qt event loop running in between. Prints the resident memory at every
// virtual hour and any map or list of the agent that grew past its size in the first hour. Exit status 1
// when something grew. Options: --speed N (virtual seconds per real second, default 1000), --hours N
// (default 24). Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "tests/support/SimulatedDay.h"

#include "bench/PreferOffscreen.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    tw::bench::preferOffscreen();
    QApplication app(argc, argv);
    double speed = 1000;
    int hours = 24;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--speed")
            speed = std::max(1.0, std::atof(argv[i + 1]));
        else if (option == "--hours")
            hours = std::max(2, std::atoi(argv[i + 1]));
    }

    tw::test::AgentRig rig;
    tw::test::SimulatedDay day(rig);
    tw::Footprint bound;
    std::map<std::string, std::pair<int, std::size_t>> grew; // first minute and largest size
    long firstHourKiB = 0;
    const auto minuteReal = std::chrono::duration<double>(60.0 / speed);
    const auto start = std::chrono::steady_clock::now();
    int minute = 0;
    std::printf("%5s %12s %10s\n", "hour", "resident", "real");

    QTimer pace;
    pace.setSingleShot(true);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        day.runMinute(minute);
        for (const auto& [name, size] : day.footprint()) {
            if (minute < 60) {
                bound[name] = std::max(bound[name], size);
            } else if (size > bound[name]) {
                auto& [at, largest] = grew.try_emplace(name, minute, size).first->second;
                largest = std::max(largest, size);
            }
        }
        ++minute;
        if (minute % 60 == 0) {
            const long kib = residentKiB();
            if (minute == 60)
                firstHourKiB = kib;
            const double real =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%5d %9.1f MiB %9.1fs\n", minute / 60, kib / 1024.0, real);
            std::fflush(stdout);
        }
        if (minute == hours * 60) {
            app.quit();
            return;
        }
        const auto due =
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(minuteReal * minute);
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        pace.start(std::max<long>(0, wait.count()));
    });
    pace.start(0);
    app.exec();

    const long lastKiB = residentKiB();
    std::printf("resident memory: %.1f MiB after the first hour, %.1f MiB at the end (%+.1f MiB)\n",
                firstHourKiB / 1024.0, lastKiB / 1024.0, (lastKiB - firstHourKiB) / 1024.0);
    for (const auto& [name, growth] : grew)
        std::printf("GREW %s: %zu in the first hour, %zu from minute %d\n", name.c_str(), bound[name],
                    growth.second, growth.first);
    for (const auto& error : day.errors)
        std::printf("error logged: %s\n", error.c_str());
    std::printf("%s\n", grew.empty() ? "nothing grew" : "something grew");
    return grew.empty() ? 0 : 1;
}
