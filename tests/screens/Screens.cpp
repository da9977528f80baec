// tonwell_screens <folder> <appearance>...: shows every window, panel, menu and guide step of both programs
// on the default scenario, on a display of its own, and saves each as it shows on the screen into
// <folder>/NN-name-<appearance>.png. The programs are used only from outside: steps to the World through
// tonwell-world, controls pressed through the accessibility bus, the strip's items clicked with the
// pointer. Prints one line per picture; exits 1 when a screen could not be reached or captured.
#include "../programs/AtSpi.h"
#include "../programs/Desktop.h"
#include "../programs/ProgramHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <iostream>
#include <map>
#include <utility>

namespace tw::programs {
namespace {

const QString earbuds = "4C:87:5D:1A:22:E0";

// Saved as the welcome guide leaves them, so that the menu bar shows both headphones.
PlistData savedHeadphones() {
    return Home::devices(R"([{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "icon": "earbuds"},
        {"address": "AC:80:0A:6B:41:9F", "name": "Arc Over-Ear", "icon": "overEar"}])");
}

class Screens {
public:
    Screens(QString folder, QString appearance)
        : folder_(std::move(folder)), appearance_(std::move(appearance)),
          desktop_(QString::fromStdString((home_.dir.path() / "run").string())),
          atspi_(desktop_.accessibilityBus()) {}

    // Every screen, in the order a user meets them; false when one was missed (said on stderr).
    bool run() {
        if (!desktop_.ready())
            return fail("no desktop: " + desktop_.error().toStdString());
        home_.saveSettings({{"onboardingDone", true}, {"devices", savedHeadphones()}});
        agent_.showOn(desktop_);
        agent_.setEnvironment("TW_APPEARANCE", appearance_.toStdString());
        if (!agent_.startAndWaitForName(agentName))
            return fail("the agent did not start\n" + everything(home_, {&agent_}));
        agentScreens();
        settingsScreens();
        guideScreens();
        endOwnerOf(settingsName);
        if (agent_.running() && agent_.stop(SIGTERM) != 0)
            fail("the agent did not end well");
        std::vector<const Program*> all{&agent_};
        for (const auto& program : programs_)
            all.push_back(program.get());
        for (const auto& line : unexpectedLines(home_, all))
            fail("unexpected: " + line);
        if (!ok_)
            std::cerr << everything(home_, all);
        return ok_;
    }

private:
    using Node = AtSpi::Node;

    bool fail(const std::string& what) {
        std::cerr << "screens (" << appearance_.toStdString() << "): " << what << "\n";
        ok_ = false;
        return false;
    }

    // `tool` on this display; its standard output, or none when it failed.
    std::optional<QByteArray> tool(const QString& program, const QStringList& arguments) {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", desktop_.display());
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }
    bool key(const QString& name) { return tool("xdotool", {"key", "--clearmodifiers", name}).has_value(); }

    // The part of the screen, as it shows now.
    QImage grab(const QRect& rect) {
        const auto png =
            tool("import",
                 {"-window", "root", "-crop",
                  QString("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y()),
                  "+repage", "ppm:-"});
        return png ? QImage::fromData(*png, "PPM") : QImage();
    }

    // Saves the part of the screen once it has been drawn and holds still (a panel fades in, a window
    // paints after it maps), as the next picture under `name`.
    void capture(const QString& name, const QRect& rect) {
        capture(name, [rect] { return rect; });
    }
    // The same for a part that may still move or change its size, such as a window that fits its page.
    void capture(const QString& name, const std::function<QRect()>& where) {
        QRect rect = where();
        const QString file = QDir(folder_).filePath(
            QString("%1-%2-%3.png").arg(++count_, 2, 10, QChar('0')).arg(name, appearance_));
        if (rect.isEmpty()) {
            fail("nothing shows for " + name.toStdString());
            return;
        }
        // A caret that blinks alternates between two pictures; either is still.
        QImage last, beforeLast;
        const bool still = runUntil(
            [&] {
                const QRect at = where();
                QImage now = at == rect ? grab(rect) : QImage();
                rect = at;
                const bool same = !now.isNull() && (now == last || now == beforeLast) && !uniform(now);
                beforeLast = std::exchange(last, std::move(now));
                return same;
            },
            20s);
        if (!still)
            fail(name.toStdString() + " did not hold still or shows one colour");
        if (last.isNull() || !last.save(file))
            fail("could not save " + file.toStdString());
        else
            std::cout << file.toStdString() << "\n";
    }
    static bool uniform(const QImage& image) {
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != first)
                    return false;
        return true;
    }

    std::optional<Node> tree(unsigned pid) {
        std::optional<Node> root;
        runUntil([&] { return (root = atspi_.application(pid)).has_value(); }, 30s);
        return root;
    }
    std::optional<Node> control(const Node& root, const QString& role, const QString& name,
                                std::chrono::milliseconds timeout = 20s) {
        std::optional<Node> found;
        runUntil([&] { return (found = atspi_.find(root, role, name)).has_value(); }, timeout);
        if (!found)
            fail("no " + role.toStdString() + " \"" + name.toStdString() + "\" in\n" +
                 atspi_.dump(root).toStdString());
        return found;
    }
    // A pointer's click on the control: a menu it opens pops up under the pointer.
    bool click(const Node& root, const QString& role, const QString& name) {
        auto found = control(root, role, name);
        return found && desktop_.click(atspi_.extents(*found).center());
    }
    bool press(const Node& root, const QString& role, const QString& name) {
        auto found = control(root, role, name);
        return found && (atspi_.press(*found) || fail("\"" + name.toStdString() + "\" would not be pressed"));
    }
    // The program's windows that show on the screen (menus too, which the accessibility tree leaves out
    // while they pop up), by X id.
    std::vector<std::uint32_t> shownWindows(unsigned pid) {
        std::vector<std::uint32_t> out;
        if (const auto found = tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}))
            for (const QByteArray& line : found->split('\n'))
                if (!line.trimmed().isEmpty())
                    out.push_back(std::uint32_t(line.trimmed().toULong()));
        return out;
    }
    QRect geometry(std::uint32_t window) {
        QRect rect;
        if (const auto shell = tool("xdotool", {"getwindowgeometry", "--shell", QString::number(window)})) {
            std::map<QByteArray, int> values;
            for (const QByteArray& line : shell->split('\n'))
                if (const auto equals = line.indexOf('='); equals > 0)
                    values[line.left(equals)] = line.mid(equals + 1).toInt();
            rect = QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
        }
        return rect;
    }
    // A window of the program that shows and was not showing in `before`, once one does.
    std::optional<std::uint32_t> newWindow(unsigned pid, const std::vector<std::uint32_t>& before,
                                           const QString& what) {
        std::optional<std::uint32_t> found;
        runUntil(
            [&] {
                for (std::uint32_t window : shownWindows(pid))
                    if (std::ranges::count(before, window) == 0 && !geometry(window).isEmpty()) {
                        found = window;
                        return true;
                    }
                return false;
            },
            20s);
        if (!found)
            fail("no window for " + what.toStdString());
        return found;
    }
    bool gone(unsigned pid, std::uint32_t window) {
        return runUntil([&] { return std::ranges::count(shownWindows(pid), window) == 0; }, 20s) ||
               fail("a window did not go");
    }
    // Closes the window as a user does with its close button, asked again while the window has not yet
    // taken the request.
    void closeWindow(unsigned pid, std::uint32_t window) {
        if (!runUntil(
                [&] {
                    askToClose(desktop_.display(), window);
                    return runUntil([&] { return std::ranges::count(shownWindows(pid), window) == 0; }, 2s);
                },
                20s))
            fail("a window did not close");
    }
    std::string pinStatus() const {
        const PlistDictionary settings = home_.settings();
        const auto found = settings.find("agent.pinStatus");
        const std::string* text = found == settings.end() ? nullptr : found->second.asString();
        return text ? *text : std::string();
    }
    bool step(const std::string& json) {
        return worldStep(home_, json) == 0 || fail("the step " + json + " was refused");
    }
    // The strip's item whose name starts with `name`.
    std::optional<Node> stripItem(const Node& root, const QString& name) {
        std::optional<Node> found;
        runUntil(
            [&] {
                for (const Node& item : atspi_.all(root, "filler"))
                    if (atspi_.name(item).startsWith(name)) {
                        found = item;
                        return true;
                    }
                return false;
            },
            20s);
        if (!found)
            fail("no strip item " + name.toStdString() + "\n" + atspi_.dump(root).toStdString());
        return found;
    }
    // Opens a window from `open` and captures it under `name`, with the window it opened from when it
    // is a menu; the window, or none.
    std::optional<std::uint32_t> show(unsigned pid, const QString& name, const std::function<bool()>& open,
                                      std::optional<std::uint32_t> from = std::nullopt) {
        const auto before = shownWindows(pid);
        std::optional<std::uint32_t> window;
        if (open())
            window = newWindow(pid, before, name);
        if (window)
            capture(name, from ? geometry(*window).united(geometry(*from)) : geometry(*window));
        else
            ++count_; // the pictures after it keep their numbers
        return window;
    }
    // Closes a popup with this key, which it takes while it has the keyboard.
    void dismiss(unsigned pid, const std::optional<std::uint32_t>& popup, const QString& with = "Escape") {
        if (popup && key(with))
            gone(pid, *popup);
    }

    void agentScreens() {
        const unsigned pid = *agent_.processId();
        const auto root = tree(pid);
        if (!root) {
            fail("the agent is not on the accessibility bus");
            return;
        }
        // The earbuds connected, the over-ear headphones not: both looks in one menu bar.
        if (!step(R"({"connect": ")" + earbuds.toStdString() + R"("})"))
            return;
        // Once the earbuds are in, the agent keeps the Mac's own microphone, and its panel grows with what
        // it tells of it: the pictures show the panel after that, not caught between two heights.
        if (!runUntil([&] { return pinStatus().starts_with("pinned:"); }, 20s)) {
            fail("the agent did not keep the Mac's microphone: " + pinStatus());
            return;
        }
        auto connected = stripItem(*root, "Pebble Buds, Connected");
        auto panelItem = stripItem(*root, "Tonwell");
        auto arc = stripItem(*root, "Arc Over-Ear");
        if (!connected || !panelItem || !arc)
            return;
        const QRect strip = atspi_.extents(atspi_.children(*root).front());
        const QRect items = atspi_.extents(*arc).united(atspi_.extents(*panelItem)).adjusted(-16, 0, 0, 0);
        capture("menu-bar",
                QRect(items.left(), strip.top(), strip.right() - items.left() + 1, strip.height()));

        const auto clickPanelItem = [&] { return desktop_.click(atspi_.extents(*panelItem).center()); };
        auto panel = show(pid, "status-panel", clickPanelItem);
        if (!panel)
            return;
        for (const auto& [picture, button] : {std::pair{"status-panel-more-options", "More options"},
                                              {"status-panel-device-options", "Options for Pebble Buds"},
                                              {"status-panel-music-quality-options", "Microphone and calls"}})
            dismiss(pid, show(
                             pid, picture, [&] { return click(*root, "push button", button); }, panel));
        if (auto about = show(pid, "about", [&] { return press(*root, "push button", "About Tonwell"); })) {
            closeWindow(pid, *about);
        }
        // A click that comes within a moment of the panel's closing is taken as the one that closed it
        // and opens nothing (the About window closed it a moment ago): clicked again while none shows.
        const auto openPanel = [&] {
            const auto before = shownWindows(pid);
            return runUntil(
                       [&] {
                           return clickPanelItem() &&
                                  runUntil([&] { return shownWindows(pid).size() > before.size(); }, 5s);
                       },
                       30s) ||
                   fail("no window for the status panel");
        };
        if (openPanel()) {
            if (auto report = show(pid, "report-a-problem",
                                   [&] { return press(*root, "push button", "Report a Problem…"); }))
                if (press(*root, "push button", "Cancel"))
                    gone(pid, *report);
        }
        // The device menu a right click opens, and the hotkey recorder its "Hotkey" submenu leads to.
        const auto menuOf = [&](const QString& item) {
            auto found = stripItem(*root, item);
            if (!found)
                return false;
            const QPoint at = atspi_.extents(*found).center();
            // Clicked again when no menu came of it: a click may come while a window in front still goes.
            const auto before = shownWindows(pid);
            return runUntil(
                [&] {
                    return tool("xdotool", {"mousemove", "--sync", QString::number(at.x()),
                                            QString::number(at.y()), "click", "3"}) &&
                           runUntil([&] { return shownWindows(pid).size() > before.size(); }, 5s);
                },
                30s);
        };
        dismiss(pid, show(pid, "device-menu-not-connected", [&] { return menuOf("Arc Over-Ear"); }));
        if (auto menu = show(pid, "device-menu-connected", [&] { return menuOf("Pebble Buds"); })) {
            // Up from nothing chosen picks the last item, "Remove …"; above it, past the separator, the
            // hotkey's submenu.
            auto submenu = show(
                pid, "device-menu-hotkey", [&] { return key("Up") && key("Up") && key("Right"); }, menu);
            if (auto recorder = show(pid, "hotkey-recorder", [&] { return submenu && key("Return"); }))
                dismiss(pid, recorder);
            else
                dismiss(pid, menu);
        }

        // Media keys switched on in the panel ask for Accessibility in System Settings; once granted, the
        // play key with no player playing asks which one to start.
        panel = show(pid, "status-panel-media-keys-waiting",
                     [&] { return clickPanelItem() && press(*root, "check box", "Media keys"); });
        if (auto settings = show(pid, "system-settings-accessibility",
                                 [&] { return press(*root, "push button", "Allow Accessibility…"); })) {
            step(R"({"accessibility": true})");
            step(R"({"systemSettings": {"close": true}})");
            gone(pid, *settings);
        }
        dismiss(pid, panel);
        // The key goes to the app that played last while it runs: the browser is quit first. It reaches
        // the agent once its tap is in place after the grant: pressed again until the card shows, as a
        // user would.
        step(R"({"quit": "com.fernway.browser"})");
        const auto before = shownWindows(pid);
        runUntil(
            [&] {
                if (!step(R"({"mediaKey": "play"})"))
                    return true;
                return runUntil([&] { return shownWindows(pid).size() > before.size(); }, 2s);
            },
            30s);
        if (auto card = newWindow(pid, before, "idle-play")) {
            capture("idle-play", geometry(*card));
            if (press(*root, "push button", "Do Nothing"))
                gone(pid, *card);
        }
    }

    // The settings program as the agent's bundle holds it, on this desktop in this appearance.
    Program& settingsProgram(QStringList arguments, const std::map<std::string, std::string>& environment) {
        auto& program = *programs_.emplace_back(
            std::make_unique<Program>(home_, Program::settingsPath(), std::move(arguments)));
        program.showOn(desktop_);
        program.setEnvironment("TW_APPEARANCE", appearance_.toStdString());
        for (const auto& [name, value] : environment)
            program.setEnvironment(name, value);
        return program;
    }
    // Starts it and waits for its window; the X id and the program's tree, or none.
    std::optional<std::pair<std::uint32_t, Node>> windowOf(Program& program, const QString& what) {
        if (!program.startAndWaitForName(settingsName)) {
            fail(what.toStdString() + ": the settings program did not start");
            return std::nullopt;
        }
        auto window = newWindow(*program.processId(), {}, what);
        auto root = tree(*program.processId());
        if (!window || !root)
            return std::nullopt;
        return std::pair(*window, *root);
    }

    void settingsScreens() {
        Program& settings = settingsProgram({}, {{"TW_TAB", "general"}});
        auto shown = windowOf(settings, "settings");
        if (!shown)
            return;
        const auto [window, root] = *shown;
        const unsigned pid = *settings.processId();
        for (const QString page : {"General", "Headphones", "Audio", "Media Keys"}) {
            auto item = control(root, "push button", page);
            if (!item || !atspi_.press(*item) || !control(root, "label", page))
                continue;
            capture("settings-" + page.toLower().replace(' ', '-'), [&] { return geometry(window); });
            if (page == "Headphones") {
                const auto before = shownWindows(pid);
                if (click(root, "push button", "Add…"))
                    if (auto menu = newWindow(pid, before, "the add menu")) {
                        capture("settings-headphones-add-menu", geometry(window).united(geometry(*menu)));
                        dismiss(pid, menu);
                    }
            }
        }
        if (!endOwnerOf(settingsName))
            fail("the settings program did not quit when asked");
    }

    void guideScreens() {
        const char* const steps[] = {"welcome", "headphones", "music-quality", "play-key", "done"};
        for (int step = 0; step < 5; ++step) {
            Program& guide = settingsProgram({"--onboarding"}, {{"TW_STEP", std::to_string(step)}});
            if (auto shown = windowOf(guide, "the guide"))
                capture(QString("guide-%1-%2").arg(step).arg(steps[step]),
                        [&] { return geometry(shown->first); });
            if (!endOwnerOf(settingsName))
                fail("the guide did not quit when asked");
        }
    }

    QString folder_;
    QString appearance_;
    Home home_;
    Desktop desktop_;
    AtSpi atspi_;
    Program agent_{home_, Program::agentPath()};
    std::vector<std::unique_ptr<Program>> programs_;
    int count_ = 0;
    bool ok_ = true;
};

} // namespace
} // namespace tw::programs

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: tonwell_screens <folder> <appearance>...\n";
        return 2;
    }
    QDir().mkpath(argv[1]);
    bool ok = true;
    for (int i = 2; i < argc; ++i)
        ok = tw::programs::Screens(argv[1], argv[i]).run() && ok;
    return ok ? 0 : 1;
}
