#pragma once

#include "Core/AppVolume/AppVolumePlan.h"
#include "Core/AppVolume/ProcessTap.h"
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Audio/CA.h"
#include "Core/Footprint.h"
#include "Platform/AudioHardware.h"
#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"
#include "Platform/UnicodeText.h"
#include "Platform/Workspace.h"
#include "Shared/Settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tw {

// Gives every app that plays its own volume and mute. Watches the audio processes, groups them by app,
// keeps the list of apps the panel offers, and per app keeps the tap its saved setting asks for: a mute
// tap, a gain tap while it plays, or none. Taps are made and taken down on the "tonwell.taps" queue; all
// bookkeeping is on the main queue, where a generation per app throws away results that were overtaken.
// A gain tap that hears only silence while its app plays means the audio-recording permission is
// missing.
class AppVolumeController {
public:
    struct Problem {
        enum class Kind { failed, none, needsPermission };
        Kind kind = Kind::none;
        // For `failed`: "Could not change the volume of <display name>."
        std::string message;

        static Problem none() { return {}; }
        static Problem failed(std::string message) { return {Kind::failed, std::move(message)}; }
        static Problem needsPermission() { return {Kind::needsPermission, {}}; }
        bool operator==(const Problem&) const = default;
    };

    // `settings.store()` also keeps "audioCaptureVerified". Everything given must outlive the controller
    // and the work it queued.
    AppVolumeController(AudioHardware& hw, Dispatch& dispatch, AudioProcessMonitor& monitor,
                        const Workspace& workspace, Settings& settings, const Bundle& bundle,
                        const UnicodeText& text);
    // Live taps are taken down on the tap queue.
    ~AppVolumeController();
    AppVolumeController(const AppVolumeController&) = delete;
    AppVolumeController& operator=(const AppVolumeController&) = delete;

    std::function<void()> onChange;

    // Observes the process list and the default output.
    void start();
    // Clears the problem and tries every current app again.
    void retry();
    // Clamped to 0...1 (not a number: 0); a live gain tap changes at once.
    void setGain(const std::string& bundleID, float gain);
    void toggleMute(const std::string& bundleID);

    // The apps the panel lists, sorted by display name.
    const std::vector<std::string>& apps() const { return apps_; }
    const Problem& problem() const { return problem_; }
    const std::map<std::string, AppVolumePlan::Entry>& entries() const { return entries_; }
    // Each app with a live tap: "gain" or "mute". Builds in flight are not included.
    std::map<std::string, std::string> activeTaps() const;
    // Apps that never get an entry: system processes that are no players, and the agent itself.
    const std::set<std::string>& ignored() const { return ignored_; }
    Footprint footprint() const;

    // The running app's name; else the installed app's file name without ".app"; else the identifier.
    static std::string displayName(const Workspace& workspace, const std::string& bundleID);
    // The running app's icon; else the installed app's; else none.
    static std::optional<std::filesystem::path> icon(const Workspace& workspace, const std::string& bundleID);

    // How long a tap an app no longer needs is kept, in case it is needed again.
    static constexpr double removalDelay = 20.0;
    // How long a new gain tap may deliver only silence while its app plays.
    static constexpr double signalCheckDelay = 4.0;
    // How long an app without a saved setting stays listed after it last played.
    static constexpr double listedAfterPlaying = 900.0;

private:
    struct Build {
        ProcessTap::Mode mode;
        std::vector<AudioObjectID> processes;
        std::optional<std::string> outputUID;
    };

    void processesChanged(const std::vector<AudioProcess>& processes);
    void apply(const std::string& bundleID);
    void finishBuild(const std::string& bundleID, int generation, ProcessTap::Result result);
    void removeTap(const std::string& bundleID);
    void outputChanged();
    void checkSignal(const std::string& bundleID, const std::shared_ptr<ProcessTap>& tap);
    void setProblem(Problem problem);
    void changed();
    void stopOnTapQueue(std::shared_ptr<ProcessTap> tap);
    int generation(const std::string& bundleID) const;
    std::function<void()> weakly(std::function<void()> work);

    AudioHardware& hw_;
    Dispatch& dispatch_;
    AudioProcessMonitor& monitor_;
    const Workspace& workspace_;
    Settings& settings_;
    const UnicodeText& text_;
    std::set<std::string> ignored_;

    std::vector<std::string> apps_;
    Problem problem_;
    std::map<std::string, AppVolumePlan::Entry> entries_;
    std::map<std::string, double> lastPlayed_; // dispatch time
    std::map<std::string, std::shared_ptr<ProcessTap>> taps_;
    std::map<std::string, CancellableRef> stopWork_;
    std::map<std::string, Build> building_;
    std::map<std::string, int> generations_;
    SerialQueueRef tapQueue_;
    std::unique_ptr<CA::Listener> outputListener_;
    LifetimeToken token_;
};

} // namespace tw
