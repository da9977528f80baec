#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tw {

class Bundle;

// What an updater needs from the bundle's information dictionary, checked the same way by every form of
// the framework: an https feed address and a 32-byte Ed25519 public key in Base64.
struct UpdateConfiguration {
    using PublicKey = std::array<std::uint8_t, 32>;

    std::string feedURL;
    PublicKey publicKey{};

    // The configuration, or the localised description of what is wrong with it.
    static std::variant<UpdateConfiguration, std::string> read(const Bundle& bundle);

    // Strict Base64 (padding required, no whitespace); none when `text` is not exactly that.
    static std::optional<std::string> decodeBase64(std::string_view text);
    // True when `url` is an absolute https address with a host.
    static bool isHttps(std::string_view url);
};

} // namespace tw
