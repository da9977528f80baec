/*
 * Simulates scripting the Music and Spotify players. `make` wraps a source into a Script whose
 * `execute` parses `tell application id "<id>" to <command>` and checks the player and the
 * command. It then blocks for launch and slowness time and returns any error dictionary. The
 * command's effect is not applied during that call: `run` queues `apply` on the dispatch queue
 * behind a lifetime token. `apply` changes state, track or position under the mutex and calls the
 * playing hook outside it. Position is stored as a value at a time and computed on demand from the
 * state's rate. The mutex is released while blocking.
 */
#include "SimPlayers.h"

#include "Platform/Sim/VirtualClock.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <set>

namespace tw::sim {

namespace {
const std::string music = "com.apple.Music";
const std::string spotify = "com.spotify.client";
// The command text is accepted verbatim as one vocabulary entry; apply treats it as play unless
// the player is already playing.
const std::string notPlaying = "if player state is not playing then play";

// Builds the dictionary a failed script returns, with the error number and message keys.
PlistDictionary error(int number, const std::string& message) {
    return {{scripterror::number, number}, {scripterror::message, message}};
}
// Uses number -2741 and puts the found token in the message; execute passes "unknown token" and
// run passes "identifier".
PlistDictionary syntaxError(const std::string& found) {
    return error(-2741, "Expected end of line but found " + found + ".");
}

// The commands each player's scripting dictionary knows, apart from setting the position.
const std::set<std::string>& vocabulary(const std::string& bundleID) {
    // Music also accepts back track, fast forward, rewind and resume; any bundle id other than
    // Music gets Spotify's set.
    static const std::set<std::string> musicWords{
        "playpause",  "play",         "pause",  "next track", "previous track",
        "back track", "fast forward", "rewind", "resume",     notPlaying};
    static const std::set<std::string> spotifyWords{"playpause",  "play",           "pause",
                                                    "next track", "previous track", notPlaying};
    return bundleID == music ? musicWords : spotifyWords;
}

// `set player position to (player position + <n>)`, where n is written -?d+.d+ with an optional exponent.
std::optional<double> seekSeconds(const std::string& command) {
    const std::string prefix = "set player position to (player position + ";
    // Example: `set player position to (player position + -5.0)` yields -5.0, while `+ 5` or `+
    // .5` is rejected because digits are required on both sides of the point.
    if (!command.starts_with(prefix) || !command.ends_with(")"))
        return std::nullopt;
    const std::string number = command.substr(prefix.size(), command.size() - prefix.size() - 1);
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])))
            ++i;
        return i > start;
    };
    if (i < number.size() && number[i] == '-')
        ++i;
    // The `i >= number.size()` test guards the read of number[i++]; a number with no point fails
    // here.
    if (!digits() || i >= number.size() || number[i++] != '.' || !digits())
        return std::nullopt;
    if (i < number.size() && number[i] == 'e') {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        if (!digits())
            return std::nullopt;
    }
    if (i != number.size())
        return std::nullopt;
    double value = 0;
    // The hand scan fixes the accepted grammar (no leading '+', no 'E', no inf or nan); from_chars
    // then converts, and the end check rejects any leftover text.
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

// Paused and stopped are silent; winding counts as making sound, so moving between playing and
// winding does not fire the playing hook.
bool audible(SimPlayers::State state) {
    return state == SimPlayers::State::playing || state == SimPlayers::State::fastForwarding ||
           state == SimPlayers::State::rewinding;
}
} // namespace

class SimPlayers::SimScript : public Script {
public:
    SimScript(SimPlayers& players, std::string source) : players_(players), source_(std::move(source)) {}
    std::optional<PlistDictionary> execute() override { return players_.execute(source_); }

private:
    SimPlayers& players_;
    std::string source_;
};

SimPlayers::SimPlayers(Dispatch& dispatch, const SimWorkspace& workspace)
    : dispatch_(dispatch), workspace_(workspace), clock_(dynamic_cast<VirtualClock*>(&dispatch)),
      mainThread_(std::this_thread::get_id()) {
    players_[music].name = "Music";
    players_[spotify].name = "Spotify";
}

bool SimPlayers::isPlayer(const std::string& bundleID) {
    return bundleID == music || bundleID == spotify;
}

namespace {
// The order must match the State enumerators, since stateName indexes by the enum value and
// stateNamed casts the index back.
constexpr const char* stateNames[] = {"stopped", "playing", "paused", "fast forwarding", "rewinding"};
} // namespace

const char* SimPlayers::stateName(State state) {
    return stateNames[static_cast<int>(state)];
}

std::optional<SimPlayers::State> SimPlayers::stateNamed(const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(stateNames)); ++i)
        if (name == stateNames[i])
            return static_cast<State>(i);
    return std::nullopt;
}

std::unique_ptr<Script> SimPlayers::make(const std::string& source) {
    // An empty source yields no script at all rather than one that fails when executed.
    if (source.empty())
        return nullptr;
    return std::make_unique<SimScript>(*this, source);
}

// Only `tell application id "<id>" to <command>`; anything else does not compile here.
std::optional<PlistDictionary> SimPlayers::execute(const std::string& source) {
    std::unique_lock lock(mutex_);
    // Each statement is recorded with its start time before parsing, so rejected ones appear too;
    // index keeps the slot that finish fills with the error.
    statements_.push_back({dispatch_.now(), source, std::nullopt});
    const std::size_t index = statements_.size() - 1;
    auto finish = [&](std::optional<PlistDictionary> result) {
        if (result) {
            auto it = result->find(scripterror::message);
            // An error dictionary with no string message is recorded with the text "error".
            const std::string* text = it == result->end() ? nullptr : it->second.asString();
            statements_[index].error = text ? *text : std::string("error");
        }
        return result;
    };

    const std::string prefix = "tell application id \"";
    const std::string middle = "\" to ";
    if (!source.starts_with(prefix))
        return finish(syntaxError("unknown token"));
    // The id ends at the first quote after the prefix, and that quote must be followed directly by
    // `" to `.
    const auto close = source.find('"', prefix.size());
    if (close == std::string::npos || source.compare(close, middle.size(), middle) != 0)
        return finish(syntaxError("unknown token"));
    const std::string bundleID = source.substr(prefix.size(), close - prefix.size());
    const std::string command = source.substr(close + middle.size());
    // An empty command, a backslash in the id or a line break in the command is rejected.
    if (command.empty() || bundleID.find('\\') != std::string::npos ||
        command.find_first_of("\r\n") != std::string::npos)
        return finish(syntaxError("unknown token"));

    auto it = players_.find(bundleID);
    // A known player that is not installed in the workspace gets the same -1728 error as an
    // unknown id.
    if (it == players_.end() || !workspace_.installed(bundleID))
        return finish(error(-1728, "Can\u2019t get application id \"" + bundleID + "\"."));
    return finish(run(it->second, bundleID, command, lock));
}

std::optional<PlistDictionary> SimPlayers::run(Player& player, const std::string& bundleID,
                                               const std::string& command,
                                               std::unique_lock<std::mutex>& lock) {
    const auto seekBy = seekSeconds(command);
    const bool isSeek = seekBy.has_value();
    // The vocabulary check comes before the refusal check, so an unknown command reports a syntax
    // error even to a refused player.
    if (!isSeek && !vocabulary(bundleID).contains(command))
        return syntaxError("identifier");
    if (player.refused)
        return error(-1743, "Not authorized to send Apple events to " + player.name + ".");

    // A tell starts a player that does not run, and waits for it.
    const bool launch = !player.running;
    // Launch time comes before slowness: a player that is not running, with slowness 2, blocks 1.5
    // then 2 seconds, 3.5 in all.
    if (launch)
        block(launchSeconds, lock);
    block(player.slowness, lock);
    std::optional<PlistDictionary> failure;
    // Queued failures are consumed first in, first out, one for each statement that passes the
    // checks.
    if (!player.failures.empty()) {
        failure = std::move(player.failures.front());
        player.failures.pop_front();
    }
    // The player acts when the call ends, on the main queue.
    toMain([this, bundleID, command, seekBy, launch, failed = failure.has_value()] {
        if (launch) {
            setRunning(bundleID, true);
            if (launcher_)
                launcher_(bundleID);
        }
        if (!failed)
            apply(bundleID, command, seekBy);
    });
    // Returns nullopt on success; the command's effect arrives later on the queue.
    return failure;
}

void SimPlayers::apply(const std::string& bundleID, const std::string& command,
                       std::optional<double> seekBy) {
    bool changed = false;
    bool on = false;
    {
        std::lock_guard lock(mutex_);
        Player& player = players_.at(bundleID);
        // A player quit between the call and this queued work ignores the command.
        if (!player.running) // quit meanwhile
            return;
        // The position is read once before any change, so back track compares the position at this
        // moment.
        const double position = positionLocked(player);
        auto setPosition = [&](double seconds) {
            // Seeking clamps to the track: from 10 seconds a seek of -30 lands at 0, and from 230
            // a seek of +30 lands at 240.
            player.positionAt = std::clamp(seconds, 0.0, trackSeconds);
            player.since = dispatch_.now();
        };
        auto setState = [&](State state) { changed = setStateLocked(player, state); };
        if (seekBy) {
            setPosition(position + *seekBy);
        } else if (command == "playpause") {
            // playpause pauses from any audible state, including winding, and otherwise plays.
            setState(audible(player.state) ? State::paused : State::playing);
        } else if (command == "play" || (command == notPlaying && player.state != State::playing)) {
            setState(State::playing);
        } else if (command == "pause") {
            setState(State::paused);
        } else if (command == "next track") {
            // next track has no upper bound.
            ++player.track;
            setPosition(0);
        } else if (command == "previous track" || (command == "back track" && position < 3)) {
            player.track = std::max(1, player.track - 1);
            setPosition(0);
        } else if (command == "back track") {
            setPosition(0);
        } else if (command == "fast forward") {
            setState(State::fastForwarding);
        } else if (command == "rewind") {
            setState(State::rewinding);
        } else if (command == "resume" &&
                   (player.state == State::fastForwarding || player.state == State::rewinding)) {
            // Reached only while winding, so resume does nothing in any other state.
            setState(State::playing);
        }
        on = audible(player.state);
    }
    // The hook runs after the lock is released, so it can call back into this object without
    // blocking on the mutex.
    if (changed && playingHook_)
        playingHook_(bundleID, on);
}

double SimPlayers::positionLocked(const Player& player) const {
    double rate = 0;
    switch (player.state) {
    case State::playing:
        rate = 1;
        break;
    case State::fastForwarding:
        rate = windRate;
        break;
    case State::rewinding:
        rate = -windRate;
        break;
    case State::stopped:
    case State::paused:
        break;
    }
    // Example: playing from 100 for 5 seconds gives 105; rewinding from 10 for 5 seconds gives 10
    // - 20, which is clamped to 0.
    return std::clamp(player.positionAt + rate * (dispatch_.now() - player.since), 0.0, trackSeconds);
}

bool SimPlayers::setStateLocked(Player& player, State state) {
    const bool wasAudible = audible(player.state);
    // The position so far is folded into positionAt before the state changes, so time already
    // spent keeps the old state's rate.
    player.positionAt = positionLocked(player);
    player.since = dispatch_.now();
    player.state = state;
    return audible(state) != wasAudible;
}

// Blocking takes virtual time on a serial queue, real time on a worker thread, none on the main thread.
void SimPlayers::block(double seconds, std::unique_lock<std::mutex>& lock) {
    if (seconds <= 0)
        return;
    // The mutex is released while waiting so other calls and status queries can proceed, and it is
    // retaken before returning; player data may change meanwhile.
    lock.unlock();
    if (clock_) {
        // With a virtual clock, time passes only when currentQueue() is not empty; otherwise the
        // call returns at once.
        if (!clock_->currentQueue().empty())
            clock_->blockFor(seconds);
    } else if (std::this_thread::get_id() != mainThread_) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    lock.lock();
}

void SimPlayers::toMain(std::function<void()> work) {
    // The work is dropped if this object is destroyed before the queue runs it.
    auto weak = token_.weak();
    dispatch_.async([weak, work = std::move(work)] {
        if (LifetimeToken::alive(weak))
            work();
    });
}

void SimPlayers::setRunning(const std::string& bundleID, bool running) {
    std::lock_guard lock(mutex_);
    auto it = players_.find(bundleID);
    // Unknown ids and calls that change nothing return early, so since is not reset.
    if (it == players_.end() || it->second.running == running)
        return;
    Player& player = it->second;
    player.running = running;
    // Quitting resets the state, track and position, so a later launch starts stopped at track 1,
    // position 0.
    if (!running) {
        player.state = State::stopped;
        player.track = 1;
        player.positionAt = 0;
    }
    player.since = dispatch_.now();
}

void SimPlayers::setState(const std::string& bundleID, State state) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        if (auto it = players_.find(bundleID); it != players_.end())
            changed = setStateLocked(it->second, state);
    }
    // The hook fires only when audibility flipped, and it reports whether the new state is
    // audible.
    if (changed && playingHook_)
        playingHook_(bundleID, audible(state));
}

void SimPlayers::setTrack(const std::string& bundleID, int track, double position) {
    std::lock_guard lock(mutex_);
    if (auto it = players_.find(bundleID); it != players_.end()) {
        // The track is raised to at least 1 and the position clamped to [0, trackSeconds]; the
        // state is unchanged.
        it->second.track = std::max(1, track);
        it->second.positionAt = std::clamp(position, 0.0, trackSeconds);
        it->second.since = dispatch_.now();
    }
}

void SimPlayers::setSlowness(const std::string& bundleID, double seconds) {
    std::lock_guard lock(mutex_);
    if (auto it = players_.find(bundleID); it != players_.end())
        it->second.slowness = seconds;
}

void SimPlayers::refuseAutomation(const std::string& bundleID, bool refuse) {
    std::lock_guard lock(mutex_);
    if (auto it = players_.find(bundleID); it != players_.end())
        it->second.refused = refuse;
}

void SimPlayers::failNext(const std::string& bundleID, PlistDictionary failure) {
    std::lock_guard lock(mutex_);
    if (auto it = players_.find(bundleID); it != players_.end())
        it->second.failures.push_back(std::move(failure));
}

std::vector<SimPlayers::Statement> SimPlayers::statements() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock.
    return statements_;
}

std::vector<std::string> SimPlayers::sources() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& s : statements_)
        out.push_back(s.source);
    return out;
}

void SimPlayers::clearStatements() {
    std::lock_guard lock(mutex_);
    statements_.clear();
}

SimPlayers::Status SimPlayers::status(const std::string& bundleID) const {
    std::lock_guard lock(mutex_);
    auto it = players_.find(bundleID);
    // An unknown id yields a default Status: not running, stopped, track 1, position 0.
    if (it == players_.end())
        return {};
    const Player& p = it->second;
    return {p.running, p.state, p.track, positionLocked(p)};
}

} // namespace tw::sim
