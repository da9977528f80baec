#pragma once

#include <QObject>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tw {
class StatusItem;
}

namespace tw::sim {

class MenuBarStrip;

// What bench/agent_vs_bare.sh and bench/settings_vs_bare.sh measure in a program that shows a menu-bar
// strip or a window. It does nothing unless the environment variable TW_BENCH_PROBE names a file, to which
// it writes, times in microseconds of the wall clock:
//   "drawn <time>"            once, when the strip has drawn its first item (or, without a strip, when a
//                             window is first painted);
//   "items <json>"            whenever the strip's items drawn look different (what a bare strip must show);
//   "timer <time> <receiver>" at exit, one per timer event the main thread delivered;
//   "posted <time> <receiver>" at exit, one per queued call the main thread ran (a wakeup that is no timer).
// The strip must outlive the probe.
class BenchProbe : public QObject {
public:
    static constexpr const char* variable = "TW_BENCH_PROBE";

    explicit BenchProbe(MenuBarStrip& strip);
    // For a program without a strip: "drawn" is a window's first paint.
    BenchProbe();
    ~BenchProbe() override;
    BenchProbe(const BenchProbe&) = delete;
    BenchProbe& operator=(const BenchProbe&) = delete;

    // How an item looks, as the "items" line holds it, and the same look given to another item.
    static nlohmann::json look(const StatusItem& item);
    static void applyLook(StatusItem& item, const nlohmann::json& look);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Event {
        std::int64_t time;
        bool timer;
        std::uint32_t receiver;
    };
    // Enough for minutes of a busy loop; past it events are counted, not kept.
    static constexpr std::size_t maxEvents = 1'000'000;

    void drawn();
    std::uint32_t receiverIndex(const QObject* receiver);

    void open();

    MenuBarStrip* strip_ = nullptr;
    std::FILE* file_ = nullptr;
    bool firstDrawn_ = false;
    std::string lastItems_;
    std::vector<Event> events_;
    std::size_t dropped_ = 0;
    std::vector<std::string> receivers_;
    std::map<std::string, std::uint32_t> receiverIndices_;
};

} // namespace tw::sim
