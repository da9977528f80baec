#pragma once

#include <thread>

namespace tw::host {

// Loads the font configuration (every configuration file and font cache) on a thread of its own while the
// program starts, so that the first font registration finds it ready instead of loading it on the main
// thread before the first paint. Start it once the Qt application object exists (alongside, it would slow
// down the loading of the platform's libraries); `wait()` before any font is registered. The destructor
// waits too.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    void wait();

private:
    std::thread thread_;
};

} // namespace tw::host
