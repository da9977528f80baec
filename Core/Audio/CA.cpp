/*
 * Thin readers over the audio hardware's property interface. Arrays use a size query and then a
 * read into a buffer; strings and 32-bit values use a single fixed-size read. Each reader turns
 * any failure into an empty or absent result. Listener registers one block in its constructor and
 * removes that same block in its destructor, so the registration lasts exactly as long as the
 * object.
 */
#include "CA.h"

#include <algorithm>

namespace tw::CA {

std::vector<std::uint32_t> getArray(AudioHardware& hw, AudioObjectID object,
                                    const AudioPropertyAddress& address, std::uint32_t fill) {
    std::uint32_t size = 0;
    if (hw.getPropertyDataSize(object, address, size) != AudioStatus::ok || size == 0)
        return {};
    // Whole items only: a reported size of 10 bytes gives 2 items, and a size below 4 gives none,
    // which the next check turns into an empty result.
    std::vector<std::uint32_t> items(size / 4, fill);
    if (items.empty())
        return {};
    // The buffer's own size, not the reported one: a size that is not a multiple of 4 would otherwise
    // let the read write past the last item.
    auto ioSize = std::uint32_t(items.size() * sizeof(std::uint32_t));
    if (hw.getPropertyData(object, address, ioSize, items.data()) != AudioStatus::ok)
        return {};
    // The read may write fewer bytes than asked for, so items past what it wrote are dropped: 8
    // bytes returned into a 3-item buffer keep 2 items.
    items.resize(std::min<std::size_t>(items.size(), ioSize / 4));
    return items;
}

std::optional<std::string> getString(AudioHardware& hw, AudioObjectID object,
                                     const AudioPropertyAddress& address) {
    AudioStringRef ref = nullptr;
    std::uint32_t size = sizeof ref;
    OSStatus status = hw.getPropertyData(object, address, size, &ref);
    // The returned reference is owned before the status is checked, so it is released on the
    // failure path too.
    std::unique_ptr<std::string> owned(ref);
    if (status != AudioStatus::ok || !owned)
        return std::nullopt;
    return *owned;
}

std::optional<std::uint32_t> getUInt32(AudioHardware& hw, AudioObjectID object,
                                       const AudioPropertyAddress& address) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    if (hw.getPropertyData(object, address, size, &value) != AudioStatus::ok)
        return std::nullopt;
    return value;
}

// The wrapped block ignores the object and address it is called with and just runs the handler.
Listener::Listener(AudioHardware& hw, AudioObjectID object, const AudioPropertyAddress& addr,
                   std::function<void()> handler)
    : object(object), addr(addr),
      block(std::make_shared<const AudioListenerBlock>(
          [handler = std::move(handler)](AudioObjectID, const AudioPropertyAddress&) { handler(); })),
      hw_(hw) {
    hw_.addPropertyListenerBlock(object, addr, block);
}

Listener::~Listener() {
    hw_.removePropertyListenerBlock(object, addr, block);
}

} // namespace tw::CA
