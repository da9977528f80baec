// What bench/agent_vs_bare.sh holds the agent against: a Qt program that shows the simulated Mac's
// menu-bar strip with the items the agent drew, as its probe's "items" line describes them (a JSON array,
// left to right, the only argument), and does nothing else. It quits on SIGTERM.
#include "Platform/Host/QuitOnSignals.h"
#include "SimDesktop/BenchProbe.h"
#include "SimDesktop/MenuBarStrip.h"

#include <QApplication>
#include <cstdio>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    tw::host::QuitOnSignals quitOnSignals;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ITEMS-JSON\n", argv[0]);
        return 2;
    }
    nlohmann::json looks;
    try {
        looks = nlohmann::json::parse(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: the items are no JSON: %s\n", argv[0], e.what());
        return 2;
    }
    if (!looks.is_array()) {
        std::fprintf(stderr, "%s: the items must be a JSON array\n", argv[0]);
        return 2;
    }

    tw::sim::MenuBarStrip strip;
    tw::sim::BenchProbe probe(strip);
    std::vector<std::shared_ptr<tw::StatusItem>> items;
    // A new item goes left of the others: the rightmost first.
    for (auto look = looks.rbegin(); look != looks.rend(); ++look) {
        if (!look->is_object())
            continue;
        auto item = strip.statusItem(look->value("square", false) ? tw::StatusItem::Length::square
                                                                  : tw::StatusItem::Length::variable);
        tw::sim::BenchProbe::applyLook(*item, *look);
        items.push_back(std::move(item));
    }
    const int status = app.exec();
    for (const auto& item : items)
        strip.removeStatusItem(item);
    return status;
}
