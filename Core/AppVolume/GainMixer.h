#pragma once

#include "Core/AppVolume/GainBox.h"
#include "Platform/AudioHardware.h"

namespace tw {

// The audio work of one IO cycle of a gain tap.
class GainMixer {
public:
    GainMixer() = delete;

    // Writes every output channel k below `tapChannels` from tapped channel k times the gain, and every
    // other output sample as silence. The tap's channels are the last `tapChannels` of the input (the
    // output device's own input channels come first). Output frames the input lacks are silent. A
    // buffer reporting 0 channels counts as one channel, on either side.
    // Real-time: no allocation, lock, log or system call; one pass, one multiplication per sample.
    static void render(const AudioBufferList* input, AudioBufferList* output, int tapChannels, GainBox& box);
};

} // namespace tw
