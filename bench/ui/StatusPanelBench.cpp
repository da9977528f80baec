// Opening the status panel with 4 saved devices (2 connected) and 8 playing apps, and one generation step
// while it is open, beside building a bare kit panel with as many plain rows as the status panel shows.
// Prints each against the bare panel. Runs under the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
#include "UI/PanelRow.h"
#include "UI/StatusMenuController.h"
#include "UI/StatusPanelView.h"
#include "Verdel/VDMenuRow.h"
#include "Verdel/VDPanel.h"
#include "Verdel/VDStatusPanel.h"
#include "bench/PreferOffscreen.h"
#include "bench/RatioReporter.h"
#include "tests/ui/Panel/PanelRig.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace tw;

// The agent's services on a simulated Mac with the devices and apps of the measurement.
struct BenchRig {
    test::PanelRig rig;

    BenchRig() {
        const char* names[] = {"Pebble Buds", "Arc Over-Ear", "Studio Cans", "Run Buds"};
        for (int i = 0; i < 4; ++i)
            rig.save("AC:80:0A:6B:41:9" + std::to_string(i), names[i], i % 2 ? "headphones" : "earbuds");
        rig.connect("AC:80:0A:6B:41:90");
        rig.connect("AC:80:0A:6B:41:91");
        rig.battery("AC:80:0A:6B:41:90", {80, 65, 40, std::nullopt});
        rig.s.volume.start();
        for (int i = 0; i < 8; ++i)
            rig.world.setPlaying(rig.world.launchApp("com.example.app" + std::to_string(i)), true);
        rig.clock.advance(1);
    }
    void layout() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }
    // Past the reopening guard, so that the next press opens.
    void pause() { rig.clock.advance(0.3); }
};

// How many rows the open status panel shows.
int panelRows() {
    BenchRig b;
    StatusMenuController controller(b.rig.s);
    controller.clicked(*controller.item());
    QWidget* content = controller.panel()->window();
    return int(content->findChildren<PanelRow*>().size() + content->findChildren<VDMenuRow*>().size());
}

// A press that opens the built panel: fresh values, one generation step, placing and showing.
void Open(benchmark::State& state) {
    BenchRig b;
    StatusMenuController controller(b.rig.s);
    for (auto _ : state) {
        state.PauseTiming();
        b.pause();
        state.ResumeTiming();
        controller.clicked(*controller.item());
        b.layout();
        state.PauseTiming();
        controller.clicked(*controller.item());
        state.ResumeTiming();
    }
}

// The first press: the panel and its content are built, then opened.
void FirstOpen(benchmark::State& state) {
    BenchRig b;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<StatusMenuController>(b.rig.s);
        state.ResumeTiming();
        controller->clicked(*controller->item());
        b.layout();
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
}

// A refresh pass while the panel is open.
void GenerationStep(benchmark::State& state) {
    BenchRig b;
    StatusMenuController controller(b.rig.s);
    controller.clicked(*controller.item());
    for (auto _ : state) {
        controller.refresh();
        b.layout();
    }
}

// A kit panel of `rows` plain menu rows, built and laid out at its size.
void BarePanel(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        VDPanel panel(StatusPanelView::panelWidth);
        for (int i = 0; i < rows; ++i)
            panel.add(new VDMenuRow(GlyphName::gear, "Row", std::nullopt, [] {}));
        panel.resize(panel.sizeHint());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(panel.height());
    }
}

} // namespace

int main(int argc, char** argv) {
    tw::bench::preferOffscreen();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int rows = panelRows();
    benchmark::RegisterBenchmark("Panel/Open", Open);
    benchmark::RegisterBenchmark("Panel/FirstOpen", FirstOpen);
    benchmark::RegisterBenchmark("Panel/GenerationStep", GenerationStep);
    benchmark::RegisterBenchmark("BarePanel", BarePanel)->Arg(rows);
    tw::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto bare = reporter.perIteration.find("BarePanel/" + std::to_string(rows));
    if (bare != reporter.perIteration.end() && bare->second > 0) {
        std::printf("\nagainst a bare panel of %d plain rows (processor time)\n", rows);
        for (const char* name : {"Panel/Open", "Panel/FirstOpen", "Panel/GenerationStep"}) {
            const auto run = reporter.perIteration.find(name);
            if (run != reporter.perIteration.end())
                std::printf("  %-22s %.2f\n", name, run->second / bare->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
