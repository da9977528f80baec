// The gain render runs under real-time constraints: it must not allocate. Every global allocation of
// this program is counted per thread.
#include "Core/AppVolume/GainMixer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace {
// Kept per thread, so allocations made by other threads do not touch it; every test reads it as
// the difference between a value taken before and one taken after.
thread_local std::size_t allocations = 0;

void* counted(std::size_t size) {
    ++allocations;
    // Asking for at least one byte means a null return can only mean failure, and a zero-size new
    // still gets a distinct pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* countedAligned(std::size_t size, std::align_val_t align) {
    ++allocations;
    std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 gives (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
// The nothrow forms are counted too, but they return null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return countedAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return countedAligned(size, align);
}
// Every delete form calls free, which releases memory from both malloc and aligned_alloc; the size
// and alignment arguments are not used.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

using namespace tw;

// Checks that the replaced operators are in use: the vector object and its buffer of 16 floats
// make at least two allocations.
TEST(GainMixerAllocation, CountingSeesAllocations) {
    std::size_t before = allocations;
    auto* p = new std::vector<float>(16);
    delete p;
    EXPECT_GE(allocations - before, 2u);
}

TEST(GainMixerAllocation, RenderAllocatesNothing) {
    const std::uint32_t frames = 512;
    std::vector<float> mic(frames, 0.1f), tap(2 * frames, 0.3f), stereo(2 * frames), four(4 * frames),
        mono(frames);
    // Byte sizes are float counts times 4; the last entry claims 8 bytes but has no data.
    std::vector<AudioBuffer> in{{1, std::uint32_t(mic.size() * 4), mic.data()},
                                {2, std::uint32_t(tap.size() * 4), tap.data()},
                                {0, 8, nullptr}};
    std::vector<AudioBuffer> out{{2, std::uint32_t(stereo.size() * 4), stereo.data()},
                                 {4, std::uint32_t(four.size() * 4), four.data()},
                                 {0, std::uint32_t(mono.size() * 4), mono.data()},
                                 {2, 0, nullptr}};
    GainBox box(0.5f);
    // Each shape: the tap alone, with the device's own input, and lists with odd buffers.
    const std::vector<std::pair<AudioBufferList, AudioBufferList>> cycles{
        {{1, in.data() + 1}, {1, out.data()}},
        {{2, in.data()}, {1, out.data()}},
        {{3, in.data()}, {4, out.data()}},
        {{2, in.data()}, {1, out.data() + 1}},
    };
    // Counting starts after every setup allocation, so only render and setGain calls are measured.
    std::size_t before = allocations;
    for (int round = 0; round < 3; ++round)
        for (const auto& [input, output] : cycles) {
            AudioBufferList o = output;
            GainMixer::render(&input, &o, 2, box);
            // The gain flips between 0.5 and 0.25 on each call, so renders also run after gain
            // changes.
            box.setGain(box.gain() == 0.5f ? 0.25f : 0.5f);
        }
    // Null buffer lists must not allocate either.
    GainMixer::render(nullptr, nullptr, 2, box);
    EXPECT_EQ(allocations - before, 0u);
    EXPECT_TRUE(box.sawSignal());
}

} // namespace
