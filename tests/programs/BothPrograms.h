#pragma once

#include "AgentRun.h"
#include "AtSpi.h"
#include "Desktop.h"
#include "ProgramHarness.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw::programs {

// The agent shown on a display of the test's own, with the settings program it opens used from outside,
// through the accessibility bus, as a user with a screen reader does. Shared by the tests of several
// files: a fixture's suite must be one type wherever its tests are.
struct BothPrograms : AgentRun {
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<AtSpi> atspi;
    // A raw view of the commands on the bus.
    std::unique_ptr<SettingsPeer> bus;

    void SetUp() override {
        desktop = std::make_unique<Desktop>(QString::fromStdString((home.dir.path() / "run").string()));
        ASSERT_TRUE(desktop->ready()) << desktop->error().toStdString();
        atspi = std::make_unique<AtSpi>(desktop->accessibilityBus());
        bus = std::make_unique<SettingsPeer>();
        agent.showOn(*desktop);
        AgentRun::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The agent's paired list shows that it hears commands.
        ASSERT_TRUE(SettingsPeer::sendUntilHeard([&] { bus->send("listPaired"); },
                                                 [&] { return key("agent.paired").asArray() != nullptr; }))
            << everything(home, {&agent});
    }

    // The tree of the agent that owns its bus name, on the accessibility bus.
    std::optional<AtSpi::Node> agentTree() {
        std::optional<AtSpi::Node> root;
        runUntil(
            [&] {
                auto pid = ownerProcess(agentName);
                return pid && (root = atspi->application(*pid)).has_value();
            },
            10s);
        return root;
    }

    // Whether the agent's menu-bar strip shows an item whose name starts with `name`.
    bool stripShows(const QString& name) {
        auto root = agentTree();
        if (!root)
            return false;
        for (const auto& item : atspi->all(*root, "filler"))
            if (atspi->name(item).startsWith(name))
                return true;
        return false;
    }

    // Asks the agent to open settings, as its panel's "Settings…" does, and returns the settings
    // program's tree once its window shows.
    std::optional<AtSpi::Node> openSettings() {
        bus->send("openSettings");
        return settingsWindow();
    }
    // The settings program's tree once its window shows.
    std::optional<AtSpi::Node> settingsWindow() {
        std::optional<AtSpi::Node> root;
        runUntil(
            [&] {
                auto pid = ownerProcess(settingsName);
                if (!pid)
                    return false;
                root = atspi->application(*pid);
                return root && atspi->window(*root, "Tonwell Settings").has_value();
            },
            40s);
        return root;
    }

    // The settings program's windows and what shows in them, for a failure message.
    std::string settingsDump() {
        auto pid = ownerProcess(settingsName);
        if (!pid)
            return "no settings program\n";
        auto root = atspi->application(*pid);
        if (!root)
            return "the settings program is not on the accessibility bus\n";
        std::string out;
        for (const auto& window : atspi->children(*root))
            out += "window \"" + atspi->name(window).toStdString() + "\" (" +
                   atspi->role(window).toStdString() +
                   (atspi->has(window, AtSpi::State::showing) ? ", showing" : "") + ")\n";
        return out + atspi->dump(*root).toStdString();
    }

    // Waits until a control with this role and name shows below `root`.
    std::optional<AtSpi::Node> control(const AtSpi::Node& root, const QString& role, const QString& name,
                                       std::chrono::milliseconds timeout = 30s) {
        std::optional<AtSpi::Node> found;
        runUntil([&] { return (found = atspi->find(root, role, name)).has_value(); }, timeout);
        return found;
    }

    // Picks a page in the sidebar and waits for its title above the pane.
    bool showPage(const AtSpi::Node& root, const QString& title) {
        auto item = control(root, "push button", title);
        return item && atspi->press(*item) && control(root, "label", title).has_value();
    }
    // Opens settings from the agent on this page; the settings program's tree, or none with the failure
    // told.
    std::optional<AtSpi::Node> openSettingsOn(const QString& page) {
        auto settings = openSettings();
        if (!settings) {
            ADD_FAILURE() << "no settings window\n" << settingsDump() << everything(home, {&agent});
            return std::nullopt;
        }
        if (!showPage(*settings, page)) {
            ADD_FAILURE() << "no page " << page.toStdString() << "\n" << settingsDump();
            return std::nullopt;
        }
        return settings;
    }

    // The program's tree once its window with this title shows.
    std::optional<AtSpi::Node> shownWindow(unsigned pid, const QString& title) {
        std::optional<AtSpi::Node> root;
        runUntil(
            [&] {
                root = atspi->application(pid);
                return root && atspi->window(*root, title).has_value();
            },
            40s);
        return root;
    }
    // Presses the control once it shows; false when it never did or would not be pressed.
    bool pressWhenShown(const AtSpi::Node& root, const QString& role, const QString& name,
                        std::chrono::milliseconds timeout = 30s) {
        auto found = control(root, role, name, timeout);
        return found && atspi->press(*found);
    }
    // The command words on the bus since `from`.
    std::vector<std::string> sentSince(std::size_t from) {
        return std::vector(bus->commands().begin() + long(from), bus->commands().end());
    }
};

// The agent with the default scenario's earbuds saved, as the welcome guide leaves them.
struct SavedEarbuds : BothPrograms {
    void SetUp() override {
        initialSettings["devices"] = savedEarbuds();
        BothPrograms::SetUp();
    }
};

} // namespace tw::programs
