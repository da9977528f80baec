/*
 * Tests start and stop both built programs, the agent and the settings program, each against a
 * fresh Home from the harness. The kinds table pairs each program's name with a function that
 * finds its executable inside a given agent bundle and with the bus name it owns once up, so one
 * test body runs for both. The missing-font test passes a copied bundle to that function instead
 * of the built one. Each test waits for the bus name, stops the program with a signal, then checks
 * exit status, log and standard error through unexpectedLines, printing everything on failure.
 */
#include "ProgramHarness.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

// Both programs as built: their bundles, starting and stopping, an unreadable settings file, missing fonts.
namespace tw::programs {
namespace {

// busName refers to the harness's name strings rather than holding a copy; the executable is
// derived from a bundle so a test can point at a modified copy.
struct Kind {
    const char* name;
    // Captureless lambdas convert to this plain function pointer, which is how the table below
    // fills it.
    std::filesystem::path (*executable)(const std::filesystem::path& agentBundle);
    const std::string& busName;
};
const Kind kinds[] = {
    {"agent", [](const std::filesystem::path& b) { return b / "Contents/MacOS/Tonwell"; }, agentName},
    {"settings program", [](const std::filesystem::path& b) { return Program::settingsPath(b); },
     settingsName},
};

// The Info.plist's string values, read with libplist.
std::map<std::string, std::string> infoStrings(const std::filesystem::path& bundle) {
    // A missing or unparsable file leaves root null and returns an empty map, so the bundle test
    // then fails on empty strings instead of crashing.
    std::ifstream in(bundle / "Contents/Info.plist", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    std::map<std::string, std::string> out;
    if (!root)
        return out;
    // Only these four keys, and only string nodes, are copied; anything else stays absent from the
    // map.
    for (const char* key :
         {"CFBundleIdentifier", "CFBundleExecutable", "CFBundleShortVersionString", "CFBundleVersion"})
        if (plist_t node = plist_dict_get_item(root, key);
            node && plist_get_node_type(node) == PLIST_STRING) {
            // plist_get_string_val hands back an allocated copy that the caller must free; a null
            // result is stored as an empty string.
            char* text = nullptr;
            plist_get_string_val(node, &text);
            out[key] = text ? text : "";
            free(text);
        }
    plist_free(root);
    return out;
}

TEST(Bundles, EachHoldsItsProgramItsFontsAndItsIdentity) {
    const struct {
        std::filesystem::path bundle;
        std::string executable;
        std::string identifier;
    } bundles[] = {
        {Program::agentBundle(), "Tonwell", agentName},
        {Program::agentBundle() / "Contents/Helpers/Tonwell Settings.app", "Tonwell Settings", settingsName},
    };
    for (const auto& b : bundles) {
        SCOPED_TRACE(b.bundle);
        // X_OK asks whether the current user may execute the file; access returns 0 only then.
        EXPECT_EQ(::access((b.bundle / "Contents/MacOS" / b.executable).c_str(), X_OK), 0);
        for (const char* font : {"InstrumentSans-SemiBold.ttf", "GeistMono-Medium.ttf"})
            EXPECT_TRUE(std::filesystem::is_regular_file(b.bundle / "Contents/Resources" / font)) << font;
        // operator[] on a missing key yields an empty string, so a missing key shows up as a
        // mismatch in the checks below.
        auto info = infoStrings(b.bundle);
        EXPECT_EQ(info["CFBundleIdentifier"], b.identifier);
        EXPECT_EQ(info["CFBundleExecutable"], b.executable);
        EXPECT_FALSE(info["CFBundleShortVersionString"].empty());
        EXPECT_FALSE(info["CFBundleVersion"].empty());
    }
}

// Each program, alone or both as a user runs them, ends with status 0 on SIGTERM and SIGINT and says
// nothing on standard error; only the agent keeps a log, with its start line and no error.
TEST(Programs, StopOnSigtermAndSigintWithStatusZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + (signal == SIGTERM ? " SIGTERM" : " SIGINT"));
            Home home;
            // Marking onboarding done keeps the agent from opening the welcome guide, which would
            // start a second process in this home.
            home.saveSettings({{"onboardingDone", true}});
            Program program(home, kind.executable(Program::agentBundle()));
            ASSERT_TRUE(program.startAndWaitForName(kind.busName)) << everything(home, {&program});
            EXPECT_EQ(program.stop(signal), 0);
            auto unexpected = unexpectedLines(home, {&program});
            // The streamed message runs only when the check fails, that is when the list is
            // non-empty, so front() always has an element to return.
            EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&program});
            // Both sides are booleans: the start line must be in the log for the agent and absent
            // for the settings program.
            EXPECT_EQ(home.log().find(" started on macOS ") != std::string::npos, kind.busName == agentName)
                << home.log();
        }
    }
    // Both together share one home; the settings program is stopped before the agent.
    Home home;
    home.saveSettings({{"onboardingDone", true}});
    Program agent(home, Program::agentPath());
    Program settings(home, Program::settingsPath());
    ASSERT_TRUE(agent.startAndWaitForName(agentName)) << everything(home, {&agent});
    ASSERT_TRUE(settings.startAndWaitForName(settingsName)) << everything(home, {&agent, &settings});
    EXPECT_EQ(settings.stop(SIGTERM), 0);
    EXPECT_EQ(agent.stop(SIGTERM), 0);
    auto unexpected = unexpectedLines(home, {&agent, &settings});
    EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&agent, &settings});
}

// A settings file that cannot be parsed: each program starts and stops cleanly, and the file is kept aside
// with its bytes, whether the configuration folder comes from XDG_CONFIG_HOME or from HOME. The agent logs
// one line about it; the settings program keeps no log.
TEST(Programs, KeepAnUnreadableSettingsFileAsideWithItsBytes) {
    // A plist cut off inside a data element, so parsing it fails.
    const std::string garbage =
        R"(<?xml version="1.0"?><plist version="1.0"><dict><key>devices</key><data>AAAA)";
    for (const auto& kind : kinds) {
        for (auto from : {Home::Config::xdg, Home::Config::home}) {
            SCOPED_TRACE(std::string(kind.name) + (from == Home::Config::xdg ? " xdg" : " home"));
            Home home(from);
            // A fresh home has no configuration folder yet, whichever of XDG_CONFIG_HOME or HOME
            // it comes from.
            std::filesystem::create_directories(home.settingsFile().parent_path());
            std::ofstream(home.settingsFile(), std::ios::binary) << garbage;
            Program program(home, kind.executable(Program::agentBundle()));
            ASSERT_TRUE(program.startAndWaitForName(kind.busName)) << everything(home, {&program});
            std::vector<std::filesystem::path> aside;
            // The program may move the file aside a little after owning its name, so the folder is
            // polled; the outcome is checked by the size assertion after the stop.
            runUntil([&] {
                aside.clear();
                for (const auto& entry :
                     std::filesystem::directory_iterator(home.settingsFile().parent_path()))
                    if (entry.path().filename().string().starts_with("com.marbleford.tonwell.plist.corrupt-"))
                        aside.push_back(entry.path());
                return !aside.empty();
            });
            if (kind.busName == agentName) {
                // Its settings unreadable, the agent starts as on a first launch: with the welcome guide.
                EXPECT_TRUE(runUntil([] { return nameOwned(settingsName); })) << everything(home, {&program});
                // The guide's process is ended here so it does not outlive the agent's stop and
                // the home.
                EXPECT_TRUE(endOwnerOf(settingsName));
            }
            EXPECT_EQ(program.stop(SIGTERM), 0);

            ASSERT_EQ(aside.size(), 1u);
            std::ifstream kept(aside[0], std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
                      garbage);
            // The file may be rewritten, but never with the old bytes: they must have been moved
            // aside, not copied back.
            if (std::filesystem::exists(home.settingsFile())) {
                std::ifstream now(home.settingsFile(), std::ios::binary);
                EXPECT_NE(
                    std::string((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>()),
                    garbage);
            }
            const std::string keptLine = " ERROR settings file could not be read, kept aside as ";
            if (kind.busName == agentName) {
                auto log = home.log();
                // find equal to rfind means at most one occurrence; with the next check, exactly
                // one.
                EXPECT_EQ(log.find(keptLine), log.rfind(keptLine)) << log;
                EXPECT_NE(log.find(keptLine), std::string::npos) << log;
                EXPECT_NE(log.find(" started on macOS "), std::string::npos) << log;
            } else {
                EXPECT_FALSE(std::filesystem::exists(home.logFile()));
            }
            auto unexpected =
                unexpectedLines(home, {&program}, {.logErrors = {keptLine}, .standardError = {}});
            EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&program});
        }
    }
}

// From a copy of the bundles that lacks one font, each program names it on standard error, once.
TEST(Programs, NameAMissingFontOnceOnStandardError) {
    test::TempDir copies;
    auto bundle = copies.path() / "Tonwell.app";
    // copy_symlinks copies links inside the bundle as links instead of the files they point to.
    std::filesystem::copy(Program::agentBundle(), bundle,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::copy_symlinks);
    std::filesystem::remove(bundle / "Contents/Resources/InstrumentSans-SemiBold.ttf");
    // The settings program reads fonts from its own nested bundle, so the font is removed there
    // too.
    std::filesystem::remove(
        bundle / "Contents/Helpers/Tonwell Settings.app/Contents/Resources/InstrumentSans-SemiBold.ttf");
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Home home;
        home.saveSettings({{"onboardingDone", true}});
        Program program(home, kind.executable(bundle));
        ASSERT_TRUE(program.startAndWaitForName(kind.busName)) << everything(home, {&program});
        EXPECT_EQ(program.stop(SIGTERM), 0);
        const std::string missing = "Verdel: font InstrumentSans-SemiBold.ttf is missing from the bundle";
        const std::string err = program.standardError();
        EXPECT_NE(err.find(missing), std::string::npos) << err;
        // The first and last match coincide only if the line appears once.
        EXPECT_EQ(err.find(missing), err.rfind(missing)) << err;
        auto unexpected = unexpectedLines(home, {&program}, {.logErrors = {}, .standardError = {missing}});
        EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    }
}

} // namespace
} // namespace tw::programs
