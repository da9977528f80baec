/*
 * Reads an updater's settings from the bundle's information dictionary and checks them. read
 * decodes the signing key string with the strict Base64 decoder and requires exactly 32 bytes. It
 * then requires the feed string to be an https address. The first failure becomes the returned
 * message, so a bundle wrong in both places reports the key.
 */
#include "UpdateConfiguration.h"

#include "Bundle.h"
#include "SoftwareUpdater.h"

#include <algorithm>
#include <cctype>

namespace tw {

namespace {
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::optional<std::string> infoString(const Bundle& bundle, const char* key) {
    auto value = bundle.infoValue(key);
    // A value that is present but is not a string counts as absent.
    if (!value || !value->asString())
        return std::nullopt;
    return *value->asString();
}
} // namespace

std::optional<std::string> UpdateConfiguration::decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            int digit = base64Digit(c);
            // Padding only at the end of the last group, at most two characters of it.
            if (c == '=' && last && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                ++padding;
                digit = 0;
            } else if (digit < 0 || padding > 0) {
                return std::nullopt;
            }
            // Four 6-bit digits fill 24 bits, highest first. For "TQ==", T=19 and Q=16, so the top
            // byte is 19<<2 | 16>>4 = 77 and the low 16 bits are zero: one byte results. "TR=="
            // leaves a 1 in the low bits and is refused.
            group = (group << 6) | static_cast<std::uint32_t>(digit);
        }
        // Bits below the last whole byte must be zero, so that one text decodes to one value.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;
        out.push_back(static_cast<char>(group >> 16));
        // One '=' keeps two bytes of the group; two keep one.
        if (padding < 2)
            out.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1)
            out.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

bool UpdateConfiguration::isHttps(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size())
        return false;
    bool schemeMatches = std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
    char first = url[scheme.size()];
    return schemeMatches && first != '/' && first != '?' && first != '#' &&
           std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::variant<UpdateConfiguration, std::string> UpdateConfiguration::read(const Bundle& bundle) {
    UpdateConfiguration config;
    auto key = infoString(bundle, SoftwareUpdateFramework::publicKeyKey);
    auto raw = key ? decodeBase64(*key) : std::nullopt;
    if (!raw || raw->size() != config.publicKey.size())
        return std::string("The update signing key is not a Base64 Ed25519 public key.");
    std::copy(raw->begin(), raw->end(), config.publicKey.begin());
    auto feed = infoString(bundle, SoftwareUpdateFramework::feedURLKey);
    if (!feed || feed->empty())
        return std::string("The update feed address is missing.");
    if (!isHttps(*feed))
        return "The update feed address is not an https address: " + *feed;
    config.feedURL = *feed;
    return config;
}

} // namespace tw
