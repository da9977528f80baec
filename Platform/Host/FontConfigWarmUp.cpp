/*
 * Construction starts FcInit on a thread; `wait` joins it once, and later calls return
 * immediately.
 */
#include "Platform/Host/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace tw::host {

FontConfigWarmUp::FontConfigWarmUp() : thread_([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() {
    wait();
}

void FontConfigWarmUp::wait() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace tw::host
