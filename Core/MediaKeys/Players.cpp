#include "Players.h"

#include "Core/Log.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <sstream>

namespace tw {

namespace {
struct Installation {
    Workspace* workspace = nullptr;
    Scripting* scripting = nullptr;
    Dispatch* dispatch = nullptr;
    SerialQueueRef queue;
};

// Installed and reset on the main thread; read there too. Scripts on the queue hold what they need.
Installation current;

// The shortest text that reads back as the same double, with at least one digit after the point:
// 5.0, -5.0, 0.25, 1.0e+300. Only finite values.
std::string seconds(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find('.') == std::string::npos) {
        auto e = text.find('e');
        text.insert(e == std::string::npos ? text.size() : e, ".0");
    }
    return text;
}

void print(std::ostream& out, const PlistValue& value);

void print(std::ostream& out, const PlistDictionary& dictionary) {
    out << '{';
    const char* separator = "";
    for (const auto& [key, value] : dictionary) {
        out << separator << key << " = ";
        print(out, value);
        separator = "; ";
    }
    out << '}';
}

void print(std::ostream& out, const PlistValue& value) {
    if (auto s = value.asString())
        out << '"' << *s << '"';
    else if (auto i = value.asInteger())
        out << *i;
    else if (auto r = value.asReal())
        out << *r;
    else if (auto b = value.asBool())
        out << (*b ? 1 : 0);
    else if (auto d = value.asDictionary())
        print(out, *d);
    else if (auto a = value.asArray()) {
        out << '(';
        const char* separator = "";
        for (const auto& item : *a) {
            out << separator;
            print(out, item);
            separator = ", ";
        }
        out << ')';
    } else
        out << "<data>";
}

// The error's message, or the whole dictionary printed when it carries none.
std::string messageOf(const PlistDictionary& error) {
    if (auto it = error.find(scripterror::message); it != error.end())
        if (auto text = it->second.asString())
            return *text;
    std::ostringstream out;
    print(out, error);
    return out.str();
}

// The bundle identifier is the player's own constant and the script a text of the table, so nothing from
// outside reaches the statement.
std::string statement(ScriptablePlayer player, const std::string& script) {
    return "tell application id \"" + std::string(player.rawValue()) + "\" to " + script;
}

bool isRunning(ScriptablePlayer player) {
    return !current.workspace->runningApplications(std::string(player.rawValue())).empty();
}
} // namespace

void Players::install(Workspace& workspace, Scripting& scripting, Dispatch& dispatch) {
    current = {&workspace, &scripting, &dispatch, dispatch.queue("tonwell.players")};
}

void Players::reset() {
    current = {};
}

std::optional<std::string> Players::script(PlayerCommand command, ScriptablePlayer player) {
    const bool music = player == ScriptablePlayer::music;
    switch (command.kind()) {
    case PlayerCommand::Kind::playPause:
        return "playpause";
    case PlayerCommand::Kind::nextTrack:
        return "next track";
    case PlayerCommand::Kind::previousTrack:
        return music ? "back track" : "previous track";
    case PlayerCommand::Kind::playIfNotPlaying:
        return "if player state is not playing then play";
    case PlayerCommand::Kind::fastForward:
        return music ? std::optional<std::string>("fast forward") : std::nullopt;
    case PlayerCommand::Kind::rewind:
        return music ? std::optional<std::string>("rewind") : std::nullopt;
    case PlayerCommand::Kind::resume:
        return music ? std::optional<std::string>("resume") : std::nullopt;
    case PlayerCommand::Kind::seek:
        // Only a finite number goes into the script text: "nan" or "inf" would read as names.
        if (music || !std::isfinite(command.seconds()))
            return std::nullopt;
        return "set player position to (player position + " + seconds(command.seconds()) + ")";
    }
    return std::nullopt;
}

void Players::send(PlayerCommand command, ScriptablePlayer player) {
    if (!current.workspace || !isRunning(player))
        return;
    auto text = script(command, player);
    if (!text)
        return;
    current.queue->async([scripting = current.scripting, id = std::string(player.rawValue()),
                          source = statement(player, *text)] {
        auto compiled = scripting->make(source);
        if (!compiled)
            return;
        if (auto error = compiled->execute())
            Log::info("player command failed (" + id + "): " + messageOf(*error));
    });
}

void Players::launchAndPlay(ScriptablePlayer player) {
    if (!current.workspace)
        return;
    if (isRunning(player)) {
        send(PlayerCommand::playIfNotPlaying, player);
        return;
    }
    const std::string id(player.rawValue());
    auto url = current.workspace->urlForApplication(id);
    if (!url) {
        Log::info(id + " is not installed");
        return;
    }
    OpenConfiguration configuration;
    configuration.activates = false;
    configuration.hides = false;
    current.workspace->openApplication(
        *url, configuration,
        [dispatch = current.dispatch, id, player](const std::optional<RunningApplication>&,
                                                  const std::optional<std::string>& error) {
            if (error) {
                Log::info("could not open " + id + ": " + *error);
                return;
            }
            // Each send checks again that the player runs; a player already playing stays as it is.
            for (double delay : {2.0, 4.5})
                dispatch->after(delay, [player] { send(PlayerCommand::playIfNotPlaying, player); });
        });
}

bool Players::isInstalled(const std::string& bundleID) {
    return current.workspace && current.workspace->urlForApplication(bundleID).has_value();
}

} // namespace tw
