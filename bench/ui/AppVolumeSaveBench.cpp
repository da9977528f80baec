// The app-volume row saves the settings at every movement of its slider, on the main thread. A 2 s drag
// (120 movements, one per frame at 60 Hz) over the real settings file in a temporary folder, through
// the store the programs use (HostPlatform's: writes held for a moment, then one locked, synced file
// write) and, for comparison, straight to the file. Prints the main thread's time spent saving per
// drag; the target is 100 ms at most.
#include "Platform/CoalescingStore.h"
#include "Platform/Host/PlistFileStore.h"
#include "Platform/Sim/VirtualClock.h"
#include "Shared/Shared.h"
#include "UI/AppVolumeSection.h"
#include "UI/PanelModel.h"
#include "Verdel/VDSlider.h"
#include "bench/PreferOffscreen.h"
#include "tests/support/AgentRig.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int movements = 120;
constexpr double dragSeconds = 2.0;
constexpr double targetMs = 100;

// Times what reaches it: the main thread's time spent saving.
class TimedStore : public tw::Store {
public:
    explicit TimedStore(tw::Store& inner) : inner_(inner) {}

    std::optional<tw::PlistValue> object(const std::string& key) const override { return inner_.object(key); }
    void set(const std::string& key, tw::PlistValue value) override {
        timed([&] { inner_.set(key, std::move(value)); });
    }
    void remove(const std::string& key) override {
        timed([&] { inner_.remove(key); });
    }
    bool synchronize() override {
        bool ok = false;
        timed([&] { ok = inner_.synchronize(); });
        return ok;
    }

    double seconds = 0;
    int writes = 0;

private:
    template <class Work> void timed(Work work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++writes;
    }
    tw::Store& inner_;
};

std::map<std::string, double> savingMs;

void Drag(benchmark::State& state, bool coalesced) {
    tw::test::TempDir dir;
    tw::host::PlistFileStore file(dir.path(), tw::Shared::domain);
    TimedStore timed(file);
    // The held writes' hand-on runs on a clock of its own, advanced with the rig's: the store must exist
    // before the rig whose settings it keeps.
    tw::sim::VirtualClock saveClock;
    tw::CoalescingStore coalescing(timed, saveClock);
    tw::test::AgentRig rig(coalesced ? static_cast<tw::Store*>(&coalescing) : &timed);
    rig.world.workspace.install({"com.example.radio", "Radio", "/Applications/Radio.app", std::nullopt});
    rig.monitor.start();
    rig.s().volume.start();
    rig.world.setPlaying(rig.world.launchApp("com.example.radio"), true);
    rig.clock.advance(3);
    tw::PanelModel model(rig.s());
    tw::AppVolumeSection section(model);
    tw::AppVolumeRow* row = section.row("com.example.radio");
    if (!row) {
        state.SkipWithError("the app has no row");
        return;
    }

    double totalMs = 0;
    for (auto _ : state) {
        timed.seconds = 0;
        for (int i = 0; i < movements; ++i) {
            emit row->slider()->valueChanged(0.2 + 0.6 * i / movements);
            rig.clock.advance(dragSeconds / movements);
            saveClock.advance(dragSeconds / movements);
        }
        // What is still held goes out before anyone is told to read it.
        coalescing.flush();
        totalMs += timed.seconds * 1000;
    }
    const double perDrag = totalMs / double(state.iterations());
    state.counters["saving_ms_per_drag"] = perDrag;
    savingMs[coalesced ? "through the coalescing store" : "straight to the file"] = perDrag;
}

BENCHMARK_CAPTURE(Drag, coalesced, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Drag, file_only, false)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    tw::bench::preferOffscreen();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [how, ms] : savingMs)
        std::printf("main thread saving per 2 s drag (%d movements), %s: %.1f ms (target %.0f ms): %s\n",
                    movements, how.c_str(), ms, targetMs, ms <= targetMs ? "met" : "MISSED");
    return 0;
}
