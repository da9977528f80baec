// Built once more alone under ThreadSanitizer (TONWELL_TSAN): the tap's IO cycles render on its own
// thread while the main thread changes the gain and reads what the tap saw.
#include "Core/AppVolume/ProcessTap.h"
#include "Platform/Sim/World.h"
#include "Platform/ThreadSerialQueue.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <vector>

using namespace tw;

namespace {

// A dispatch on real threads: the test thread is the main queue and runs its work and due timers when it
// pumps; serial queues are worker threads. Callable from any thread.
class PumpedDispatch : public Dispatch {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
    }
    std::chrono::system_clock::time_point date() const override { return std::chrono::system_clock::now(); }
    void async(Work work) override { after(0, std::move(work)); }
    CancellableRef after(double seconds, Work work) override { return add(seconds, 0, std::move(work)); }
    CancellableRef every(double interval, double, Work work) override {
        return add(interval, interval, std::move(work));
    }
    SerialQueueRef queue(const std::string& label) override {
        std::lock_guard lock(mutex_);
        auto& q = queues_[label];
        if (!q)
            q = std::make_shared<ThreadSerialQueue>(label);
        return q;
    }
    SerialQueueRef newQueue(const std::string& label) override {
        return std::make_shared<ThreadSerialQueue>(label);
    }

    // Runs the main-queue work that is due, in order.
    void pump() {
        std::vector<std::shared_ptr<Item>> due;
        {
            std::lock_guard lock(mutex_);
            const double t = now();
            for (auto& item : items_)
                if (!item->cancelled && item->due <= t) {
                    due.push_back(item);
                    item->due = item->interval > 0 ? t + item->interval : -1;
                }
            std::erase_if(items_, [](const auto& item) { return item->cancelled || item->due < 0; });
        }
        for (auto& item : due)
            if (!item->isCancelled())
                item->work();
    }

private:
    struct Item : Cancellable {
        double due = 0;
        double interval = 0;
        Work work;
        std::atomic<bool> cancelled = false;
        void cancel() override { cancelled = true; }
        bool isCancelled() const override { return cancelled; }
    };
    CancellableRef add(double delay, double interval, Work work) {
        auto item = std::make_shared<Item>();
        item->due = now() + delay;
        item->interval = interval;
        item->work = std::move(work);
        std::lock_guard lock(mutex_);
        items_.push_back(item);
        return item;
    }

    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::vector<std::shared_ptr<Item>> items_;
    std::map<std::string, SerialQueueRef> queues_;
};

TEST(GainRace, TapRendersOnItsQueueWhileTheMainThreadChangesTheGain) {
    PumpedDispatch dispatch;
    sim::World world(dispatch);
    auto& audio = world.audio;
    audio.setIOBufferFrames(64); // a cycle every 1.3 ms
    AudioObjectID speakers = audio.addDevice({"Speakers", "Speakers", AudioTransport::builtIn, 0, 1});
    audio.setDefaultOutput(speakers);
    ProcessID radio = world.launchApp("com.example.radio");
    world.setPlaying(radio, true);
    AudioObjectID client = world.audioClient(radio);
    dispatch.pump();

    auto taps = dispatch.queue("tonwell.taps");
    std::shared_ptr<ProcessTap> tap;
    taps->sync([&] {
        auto result = ProcessTap::make(audio, dispatch, "com.example.radio", {client}, ProcessTap::Mode::gain,
                                       1.0f, "Speakers");
        if (auto* made = std::get_if<std::shared_ptr<ProcessTap>>(&result))
            tap = *made;
    });
    ASSERT_TRUE(tap);

    const float gains[] = {0.1f, 0.5f, 0.9f};
    bool saw = false;
    double loudest = 0;
    for (std::size_t i = 0; audio.liveIOProcs().at(0).cycles < 200; ++i) {
        dispatch.pump();
        tap->box().setGain(gains[i % 3]);
        saw = saw || tap->box().sawSignal();
        loudest = std::max(loudest, audio.outputLevel(speakers));
    }
    EXPECT_TRUE(saw || tap->box().sawSignal());
    EXPECT_GT(loudest, 0.0);
    EXPECT_LE(loudest, 0.5 * 0.9 + 1e-6);

    taps->sync([&] { tap->stop(); });
    EXPECT_FALSE(audio.hasLiveTapObjects());
}

} // namespace
