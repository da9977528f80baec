// The update feed, as the agent reads it from the network: a feed accepted holds every field in the form
// the updater relies on.

#include "FuzzCheck.h"
#include "Platform/Host/Network/UpdateArchive.h"
#include "Platform/Host/Network/UpdateFeed.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace tw::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = UpdateFeed::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    auto* feed = std::get_if<UpdateFeed>(&parsed);
    if (!feed) {
        TW_FUZZ_CHECK(!std::get<std::string>(parsed).empty());
        return 0;
    }
    TW_FUZZ_CHECK(!feed->version.empty() && !feed->url.empty());
    TW_FUZZ_CHECK(feed->signature.size() == 64);
    TW_FUZZ_CHECK(feed->length >= 1 && feed->length <= UpdateArchive::maxArchiveBytes);
    TW_FUZZ_CHECK(UpdateFeed::compareBuilds(feed->build, feed->build) == 0);
    // Builds compare both ways alike.
    auto there = UpdateFeed::compareBuilds(feed->build, feed->version);
    auto back = UpdateFeed::compareBuilds(feed->version, feed->build);
    TW_FUZZ_CHECK(there.has_value() == back.has_value() && (!there || *there == -*back));
    return 0;
}
