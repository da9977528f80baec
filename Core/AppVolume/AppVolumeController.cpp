/*
 * Gives each app that plays its own volume and mute by keeping, per app, the process tap its saved
 * setting asks for. The monitor's process lists arrive in processesChanged, which rebuilds the
 * entries and the listed apps and calls apply for each app whose entry changed. apply builds taps
 * on the tap queue, and finishBuild takes the results back on the main queue, where a per-app
 * generation drops any result overtaken by a later build or removal. Removals wait in stopWork_, a
 * change of default output rebuilds the gain taps, and checkSignal turns a silent gain tap into a
 * missing-permission problem.
 */
#include "AppVolumeController.h"

#include "Core/Audio/AppGrouping.h"
#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/DefaultDevice.h"
#include "Core/Log.h"
#include "Core/MediaKeys/PlayerTracker.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tw {

namespace {
// Kept in the settings store once a gain tap has heard real signal; after that, checkSignal no
// longer watches new taps.
constexpr const char* audioCaptureVerifiedKey = "audioCaptureVerified";
// A gain at or above this, unmuted, leaves the app alone; at or below `silentGain` it is muted.
constexpr float unchangedGain = AppVolumeSetting::unchangedGain;
constexpr float silentGain = 0.001f;

// Only "gain" and "mute" come out, for activeTaps.
const char* modeName(ProcessTap::Mode mode) {
    return mode == ProcessTap::Mode::gain ? "gain" : "mute";
}
} // namespace

// Besides the ignored players from PlayerTracker, the agent's own identifier is ignored when its
// bundle has one, so the agent never taps itself.
AppVolumeController::AppVolumeController(AudioHardware& hw, Dispatch& dispatch, AudioProcessMonitor& monitor,
                                         const Workspace& workspace, Settings& settings, const Bundle& bundle,
                                         const UnicodeText& text)
    : hw_(hw), dispatch_(dispatch), monitor_(monitor), workspace_(workspace), settings_(settings),
      text_(text), ignored_(PlayerTracker::ignored()), tapQueue_(dispatch.queue("tonwell.taps")) {
    ignored_.insert(bundle.identifier().value_or(""));
}

// Pending removals are cancelled first, so none of them runs on a dead controller. Builds still in
// flight are stopped when their result comes back and finds the token gone.
AppVolumeController::~AppVolumeController() {
    for (auto& [id, work] : stopWork_)
        work->cancel();
    for (auto& [id, tap] : taps_)
        stopOnTapQueue(tap);
}

// Queued work outlives the controller, so each callback checks the lifetime token before touching
// `this`.
std::function<void()> AppVolumeController::weakly(std::function<void()> work) {
    return [weak = token_.weak(), work = std::move(work)] {
        if (LifetimeToken::alive(weak))
            work();
    };
}

void AppVolumeController::changed() {
    if (onChange)
        onChange();
}

// Listeners hear only real changes, so repeated failures with the same message do not notify
// again.
void AppVolumeController::setProblem(Problem problem) {
    if (problem == problem_)
        return;
    problem_ = std::move(problem);
    changed();
}

void AppVolumeController::stopOnTapQueue(std::shared_ptr<ProcessTap> tap) {
    tapQueue_->async([tap = std::move(tap)] { tap->stop(); });
}

// 0 for an app never built or removed; the first build makes it 1.
int AppVolumeController::generation(const std::string& bundleID) const {
    auto it = generations_.find(bundleID);
    return it == generations_.end() ? 0 : it->second;
}

void AppVolumeController::start() {
    monitor_.observe([this, weak = token_.weak()](const std::vector<AudioProcess>& processes) {
        if (LifetimeToken::alive(weak))
            processesChanged(processes);
    });
    outputListener_ = std::make_unique<CA::Listener>(hw_, kAudioObjectSystemObject,
                                                     AudioPropertyAddress{AudioSelector::defaultOutputDevice},
                                                     weakly([this] { outputChanged(); }));
}

// Entries are diffed against the previous ones: an app that appears, disappears or changes in any
// field is applied again, and untouched apps keep their taps as they are.
void AppVolumeController::processesChanged(const std::vector<AudioProcess>& processes) {
    const auto running = AppGrouping::runningAppIDs(workspace_);
    const auto list = AppVolumePlan::entries(processes, running, ignored_);
    const double now = dispatch_.now();

    std::map<std::string, AppVolumePlan::Entry> newEntries;
    for (const auto& entry : list) {
        newEntries[entry.bundleID] = entry;
        if (entry.playing)
            lastPlayed_[entry.bundleID] = now;
    }
    std::set<std::string> keys;
    for (const auto& [id, entry] : entries_)
        keys.insert(id);
    for (const auto& [id, entry] : newEntries)
        keys.insert(id);
    std::vector<std::string> changedApps;
    for (const auto& id : keys) {
        auto before = entries_.find(id);
        auto after = newEntries.find(id);
        if (before == entries_.end() || after == newEntries.end() || before->second != after->second)
            changedApps.push_back(id);
    }
    entries_ = std::move(newEntries);

    // A play time is dropped once its app stops running or the time reaches listedAfterPlaying:
    // played at 100 with now at 1000 gives 900, which is not below 900, so the app goes.
    std::erase_if(lastPlayed_, [&](const auto& played) {
        return !running.contains(played.first) || !(now - played.second < listedAfterPlaying);
    });

    const auto volumes = settings_.appVolumes();
    // Listed are the apps played recently, plus apps with a current entry and a saved setting; a
    // saved setting alone, with no entry, does not list an app.
    std::set<std::string> listed;
    for (const auto& [id, when] : lastPlayed_)
        listed.insert(id);
    for (const auto& [id, entry] : entries_)
        if (volumes.contains(id))
            listed.insert(id);
    // Sorted by display name as the user's language orders words, ignoring case.
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& id : listed)
        named.emplace_back(displayName(workspace_, id), id);
    // Stable, so apps with names that compare equal keep identifier order and the list does not
    // shuffle between updates.
    std::stable_sort(named.begin(), named.end(), [this](const auto& a, const auto& b) {
        return text_.localizedCaseInsensitiveCompare(a.first, b.first) < 0;
    });
    std::vector<std::string> apps;
    for (auto& [name, id] : named)
        apps.push_back(std::move(id));
    if (apps != apps_) {
        apps_ = std::move(apps);
        changed();
    }

    // Taps are applied only after apps_ and its notification are updated.
    for (const auto& id : changedApps)
        apply(id);
}

// Picks the tap mode. With no entry or no setting there is no tap. A gain at or above
// unchangedGain gets a mute tap only when muted. Below it, muted or at most silentGain gives mute,
// and otherwise a gain tap only while the app plays: for gain 0.5 unmuted, a playing app gets a
// gain tap and a paused one gets none.
void AppVolumeController::apply(const std::string& id) {
    const auto volumes = settings_.appVolumes();
    const auto saved = volumes.find(id);
    const auto entry = entries_.find(id);
    const bool hasSetting = saved != volumes.end();

    std::optional<ProcessTap::Mode> mode;
    if (entry != entries_.end() && hasSetting) {
        const AppVolumeSetting& s = saved->second;
        if (s.gain >= unchangedGain) {
            if (s.muted)
                mode = ProcessTap::Mode::mute;
        } else if (s.muted || s.gain <= silentGain) {
            mode = ProcessTap::Mode::mute;
        } else if (entry->second.playing) {
            mode = ProcessTap::Mode::gain;
        }
    }

    if (!mode) {
        // Nothing is live or being built, so there is nothing to remove.
        if (!taps_.contains(id) && !building_.contains(id))
            return;
        if (stopWork_.contains(id))
            return; // an earlier removal stands; it is not moved
        // An app whose setting still changes its sound keeps its tap for removalDelay in case it
        // plays again; an app back at full, unmuted volume loses its tap at once.
        const bool keep = hasSetting && (saved->second.gain < unchangedGain || saved->second.muted);
        stopWork_[id] = dispatch_.after(keep ? removalDelay : 0.0, weakly([this, id] { removeTap(id); }));
        return;
    }

    // The app needs a tap again, so a pending removal is called off.
    if (auto pending = stopWork_.find(id); pending != stopWork_.end()) {
        pending->second->cancel();
        stopWork_.erase(pending);
    }
    std::optional<std::string> outputUID;
    if (auto device = DefaultDevice::id(hw_, Direction::output))
        if (auto described = AudioDevice::fromID(hw_, *device))
            outputUID = described->uid;
    const auto& processes = entry->second.processes;

    if (auto live = taps_.find(id); live != taps_.end()) {
        const ProcessTap& tap = *live->second;
        // A mute tap does not depend on the output device, so only a gain tap is rebuilt when the
        // output moved.
        if (tap.mode == *mode && tap.processes == processes &&
            (*mode == ProcessTap::Mode::mute || tap.outputUID == outputUID))
            return;
    }
    // A build in flight for the same mode, processes and output is left to finish rather than
    // started twice.
    if (auto build = building_.find(id); build != building_.end() && build->second.mode == *mode &&
                                         build->second.processes == processes &&
                                         build->second.outputUID == outputUID)
        return;

    std::shared_ptr<ProcessTap> old;
    if (auto live = taps_.find(id); live != taps_.end()) {
        old = std::move(live->second);
        taps_.erase(live);
    }
    // Bumping the generation makes any earlier build still in flight be dropped in finishBuild.
    const int gen = ++generations_[id];
    building_[id] = {*mode, processes, outputUID};
    const float gain = hasSetting ? saved->second.gain : 1.0f;

    // The old tap is handed to the tap queue, which stops it before making the new one; the result
    // is posted back to the main queue, and if the controller is gone by then a made tap is
    // stopped on the tap queue.
    tapQueue_->async([&hw = hw_, &dispatch = dispatch_, weak = token_.weak(), this, tapQueue = tapQueue_, id,
                      gen, old = std::move(old), processes, mode = *mode, gain, outputUID]() mutable {
        // The old tap goes first: an app never has two taps at once from one controller.
        if (old) {
            old->stop();
            old.reset();
        }
        auto result = ProcessTap::make(hw, dispatch, id, processes, mode, gain, outputUID);
        dispatch.async([weak, this, tapQueue, id, gen, result = std::move(result)]() mutable {
            if (LifetimeToken::alive(weak)) {
                finishBuild(id, gen, std::move(result));
            } else if (auto* tap = std::get_if<std::shared_ptr<ProcessTap>>(&result)) {
                tapQueue->async([tap = std::move(*tap)] { tap->stop(); });
            }
        });
    });
}

void AppVolumeController::finishBuild(const std::string& id, int gen, ProcessTap::Result result) {
    auto* tap = std::get_if<std::shared_ptr<ProcessTap>>(&result);
    // A later apply or removeTap bumped the generation, so this result no longer reflects the
    // setting.
    if (generation(id) != gen) {
        // Overtaken: dropped without a word.
        if (tap)
            stopOnTapQueue(std::move(*tap));
        return;
    }
    building_.erase(id);
    if (!tap) {
        const auto& failure = std::get<ProcessTap::Failure>(result);
        Log::info("tap for " + id + " failed: " + failure.description());
        // Any successful build later clears this problem, even for another app.
        setProblem(Problem::failed("Could not change the volume of " + displayName(workspace_, id) + "."));
    } else {
        std::shared_ptr<ProcessTap> live = *tap;
        taps_[id] = live;
        // The slider may have moved while the tap was being built.
        const auto volumes = settings_.appVolumes();
        auto saved = volumes.find(id);
        // The gain is read from the settings again rather than taken from the build.
        live->box().setGain(saved != volumes.end() ? saved->second.gain : 1.0f);
        setProblem(Problem::none());
        Log::info(live->mode == ProcessTap::Mode::gain ? "volume tap for " + id : "muted " + id);
        // Only gain taps deliver signal to check; mute taps are never checked.
        if (live->mode == ProcessTap::Mode::gain)
            checkSignal(id, live);
    }
    changed();
}

void AppVolumeController::removeTap(const std::string& id) {
    // The bump makes a build still in flight be stopped when it returns, instead of going live.
    ++generations_[id];
    building_.erase(id);
    if (auto live = taps_.find(id); live != taps_.end()) {
        auto tap = std::move(live->second);
        taps_.erase(live);
        stopOnTapQueue(std::move(tap));
    }
    // Erases the removal entry that may be running this very call, so a later apply can schedule a
    // new removal.
    stopWork_.erase(id);
    Log::info("removed tap for " + id);
    changed();
}

void AppVolumeController::checkSignal(const std::string& id, const std::shared_ptr<ProcessTap>& tap) {
    if (settings_.store().boolean(audioCaptureVerifiedKey))
        return;
    // Checked after signalCheckDelay, and only if the tap is still the app's live one: a replaced
    // or removed tap proves nothing.
    dispatch_.after(signalCheckDelay, weakly([this, id, weakTap = std::weak_ptr<ProcessTap>(tap)] {
                        auto tap = weakTap.lock();
                        auto live = taps_.find(id);
                        if (!tap || live == taps_.end() || live->second != tap)
                            return;
                        if (tap->box().sawSignal()) {
                            settings_.store().set(audioCaptureVerifiedKey, true);
                            return;
                        }
                        auto entry = entries_.find(id);
                        if (entry == entries_.end() || !entry->second.playing)
                            return; // it stopped playing: silence proves nothing
                        Log::info("tap for " + id +
                                  " delivered only silence; assuming audio recording permission is missing");
                        // The tap is dropped without bumping the generation; the next change to
                        // this app's entry or setting, or retry, builds it again.
                        taps_.erase(live);
                        stopOnTapQueue(std::move(tap));
                        setProblem(Problem::needsPermission());
                    }));
}

// Mute taps survive a change of output; gain taps are stopped and rebuilt, since apply finds them
// gone from taps_.
void AppVolumeController::outputChanged() {
    std::vector<std::string> rebuild;
    for (auto it = taps_.begin(); it != taps_.end();) {
        if (it->second->mode != ProcessTap::Mode::gain) {
            ++it;
            continue;
        }
        rebuild.push_back(it->first);
        stopOnTapQueue(std::move(it->second));
        it = taps_.erase(it);
    }
    // A gain tap still being built was made for the old output, which may be gone (a headphone that
    // disconnected): it would go live playing nowhere while its app stays silenced. Build it again.
    for (const auto& [id, build] : building_)
        if (build.mode == ProcessTap::Mode::gain)
            rebuild.push_back(id);
    for (const auto& id : rebuild)
        apply(id);
}

void AppVolumeController::setGain(const std::string& id, float requested) {
    // NaN becomes 0, and 1.7 is clamped to 1.0; the mute flag already saved is kept.
    const float gain = std::isnan(requested) ? 0.0f : std::clamp(requested, 0.0f, 1.0f);
    auto volumes = settings_.appVolumes();
    const bool muted = volumes.contains(id) && volumes[id].muted;
    volumes[id] = AppVolumeSetting{gain, muted};
    settings_.setAppVolumes(volumes);
    // A live gain tap follows the slider at once; apply then changes the mode or schedules a
    // removal if the new gain needs it.
    if (auto live = taps_.find(id); live != taps_.end() && live->second->mode == ProcessTap::Mode::gain)
        live->second->box().setGain(gain);
    apply(id);
}

void AppVolumeController::toggleMute(const std::string& id) {
    auto volumes = settings_.appVolumes();
    // An app without a setting starts from full volume, so its first toggle mutes it.
    AppVolumeSetting setting = volumes.contains(id) ? volumes[id] : AppVolumeSetting{1.0f, false};
    setting.muted = !setting.muted;
    volumes[id] = setting;
    settings_.setAppVolumes(volumes);
    apply(id);
}

// apply skips apps whose live tap already matches, so only failed or missing taps are built again.
void AppVolumeController::retry() {
    setProblem(Problem::none());
    std::vector<std::string> ids;
    for (const auto& [id, entry] : entries_)
        ids.push_back(id);
    for (const auto& id : ids)
        apply(id);
}

// Counts of each map's members, for tracking how large they grow.
Footprint AppVolumeController::footprint() const {
    return {{"volume.apps", apps_.size()},
            {"volume.entries", entries_.size()},
            {"volume.lastPlayed", lastPlayed_.size()},
            {"volume.taps", taps_.size()},
            {"volume.stopWork", stopWork_.size()},
            {"volume.building", building_.size()},
            {"volume.generations", generations_.size()}};
}

std::map<std::string, std::string> AppVolumeController::activeTaps() const {
    std::map<std::string, std::string> out;
    for (const auto& [id, tap] : taps_)
        out[id] = modeName(tap->mode);
    return out;
}

// Every ".app" in the file name is removed, so "Music.app" gives "Music".
std::string AppVolumeController::displayName(const Workspace& workspace, const std::string& bundleID) {
    for (const auto& app : workspace.runningApplications())
        if (app.bundleIdentifier == bundleID && !app.localizedName.empty())
            return app.localizedName;
    if (auto path = workspace.urlForApplication(bundleID)) {
        std::string name = path->filename().string();
        for (auto at = name.find(".app"); at != std::string::npos; at = name.find(".app"))
            name.erase(at, 4);
        return name;
    }
    return bundleID;
}

// A running app's own icon path comes first; otherwise the workspace's icon for the installed
// app's file.
std::optional<std::filesystem::path> AppVolumeController::icon(const Workspace& workspace,
                                                               const std::string& bundleID) {
    for (const auto& app : workspace.runningApplications())
        if (app.bundleIdentifier == bundleID && app.iconPath)
            return app.iconPath;
    if (auto path = workspace.urlForApplication(bundleID))
        return workspace.iconForFile(*path);
    return std::nullopt;
}

} // namespace tw
