#pragma once

#include <QtGlobal>

namespace tw::bench {

// The interface's benchmarks need no display: the offscreen platform, unless QT_QPA_PLATFORM names
// another. Before the application is made.
inline void preferOffscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace tw::bench
