// Opening the settings window on a page of 12 rows in their boxes, and switching between two such pages,
// beside a plain QWidget window with as many QLabel and QCheckBox rows. Each is timed to its paint. Prints
// the ratios and exits non-zero when one is above 2. Runs under the offscreen platform unless QT_QPA_PLATFORM
// says otherwise.
#include "Platform/Sim/VirtualClock.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSettingsView.h"
#include "Verdel/VDSettingsWindowController.h"
#include "Verdel/VDSidebarItem.h"
#include "Verdel/VDSwitch.h"
#include "bench/PreferOffscreen.h"
#include "bench/RatioReporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace tw;

constexpr int rows = 12;

// A page as the settings program builds one: three boxes of four rows, switch rows and rows with a
// detail line, rules between them.
QWidget* kitPage() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    constexpr int perGroup = 4;
    for (int g = 0; g < rows / perGroup; ++g) {
        QList<QWidget*> content;
        for (int r = 0; r < perGroup; ++r) {
            const int i = g * perGroup + r;
            if (r > 0)
                content.append(new VDRule(0));
            const QString title = QStringLiteral("Setting %1").arg(i + 1);
            if (r % 2 == 0)
                content.append(new VDSwitchRow(
                    title, std::nullopt, std::nullopt, [i] { return i % 2 == 1; }, [](bool) {}));
            else
                content.append(new VDRow(std::nullopt, title, QStringLiteral("What it does"),
                                         new VDSwitch(title, i % 2)));
        }
        column->addWidget(new VDGroup(content));
    }
    return body;
}

QWidget* barePage() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    for (int i = 0; i < rows; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Setting %1").arg(i + 1)));
        row->addStretch(1);
        auto* box = new QCheckBox;
        box->setChecked(i % 2);
        row->addWidget(box);
        column->addLayout(row);
    }
    return body;
}

std::vector<VDSettingsPage> pages() {
    return {{"first", "First", GlyphName::gear, {}, kitPage},
            {"second", "Second", GlyphName::head, {}, kitPage}};
}

// Lays out and paints a window the way its first frame does. The plain window is given the settings
// window's size, so that both paint as many pixels.
void paint(QWidget& window) {
    // Everything posted before the frame is handled, as the event loop does: events left waiting pile up
    // from one round to the next, and every widget deleted searches the whole pile.
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(window.grab());
}

void SettingsOpen(benchmark::State& state) {
    sim::VirtualClock clock;
    for (auto _ : state) {
        VDSettingsWindowController controller(VDApp::tonwell, "1.0", pages(), std::nullopt, clock);
        controller.window()->show();
        paint(*controller.window());
        state.PauseTiming();
        controller.window()->hide();
        state.ResumeTiming();
    }
}

void BareOpen(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(barePage());
        window.resize(VDSettingsView::width, VDSettingsView::minimumHeight);
        window.show();
        paint(window);
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}

void SettingsSwitch(benchmark::State& state) {
    sim::VirtualClock clock;
    VDSettingsWindowController controller(VDApp::tonwell, "1.0", pages(), std::nullopt, clock);
    controller.window()->show();
    paint(*controller.window());
    bool second = false;
    for (auto _ : state) {
        second = !second;
        controller.view()->row(second ? "second" : "first")->click();
        paint(*controller.window());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BareSwitch(benchmark::State& state) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    QWidget* page = barePage();
    layout->addWidget(page);
    window.resize(VDSettingsView::width, VDSettingsView::minimumHeight);
    window.show();
    paint(window);
    for (auto _ : state) {
        layout->removeWidget(page);
        page->hide();
        page->deleteLater();
        page = barePage();
        layout->addWidget(page);
        paint(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

int main(int argc, char** argv) {
    tw::bench::preferOffscreen();
    QApplication app(argc, argv);
    // By default each side is measured in repetitions taken in random turns, and the medians compared:
    // a run of one side and then the other meets two loads on a shared machine. Flags given override.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleaving});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RegisterBenchmark("Settings/Open", SettingsOpen);
    benchmark::RegisterBenchmark("Bare/Open", BareOpen);
    benchmark::RegisterBenchmark("Settings/Switch", SettingsSwitch);
    benchmark::RegisterBenchmark("Bare/Switch", BareSwitch);
    tw::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    int status = 0;
    std::printf("\nagainst a plain window of %d QLabel and QCheckBox rows (processor time, target 2)\n",
                rows);
    for (auto [kit, bare] :
         {std::pair{"Settings/Open", "Bare/Open"}, std::pair{"Settings/Switch", "Bare/Switch"}}) {
        const auto k = reporter.perIteration.find(kit);
        const auto b = reporter.perIteration.find(bare);
        if (k == reporter.perIteration.end() || b == reporter.perIteration.end() || b->second <= 0)
            continue;
        const double ratio = k->second / b->second;
        std::printf("  %-18s %.2f %s  (medians of %zu turns)\n", kit, ratio, ratio <= 2 ? "PASS" : "FAIL",
                    reporter.samples[kit].size());
        if (ratio > 2)
            status = 1;
    }
    benchmark::Shutdown();
    return status;
}
