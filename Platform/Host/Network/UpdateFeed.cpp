/*
 * Parses and checks the feed JSON and compares build numbers, both resting on one splitter that
 * turns a build string into numeric parts. parse checks the size before handing the bytes to Qt's
 * JSON reader. It then requires the four strings, a valid build, a 64-byte signature and a whole
 * length within the archive limit, filling the feed only when all pass.
 */
#include "UpdateFeed.h"

#include "Platform/UpdateConfiguration.h"
#include "UpdateArchive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

namespace tw::host {

namespace {
std::optional<std::vector<std::uint64_t>> buildParts(std::string_view build) {
    std::vector<std::uint64_t> parts;
    while (true) {
        auto dot = build.find('.');
        auto part = build.substr(0, dot);
        // At most nine digits keeps each part below 10^9, so the running value cannot overflow 64
        // bits. An empty part refuses "", "1..2" or a trailing dot.
        if (part.empty() || part.size() > 9)
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        parts.push_back(value);
        if (dot == std::string_view::npos)
            return parts;
        build = build.substr(dot + 1);
    }
}

std::optional<std::string> stringField(const QJsonObject& object, const char* name) {
    auto value = object.value(QLatin1String(name));
    // An empty string counts as missing, so "" fails the required-fields check like an absent key.
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString().toStdString();
}
} // namespace

std::optional<int> UpdateFeed::compareBuilds(std::string_view a, std::string_view b) {
    auto left = buildParts(a);
    auto right = buildParts(b);
    if (!left || !right)
        return std::nullopt;
    // The shorter list is padded with zeros, e.g. "1.2" against "1.2.0" gives 0, and "1.10"
    // against "1.9" gives 1.
    for (std::size_t i = 0; i < std::max(left->size(), right->size()); ++i) {
        auto l = i < left->size() ? (*left)[i] : 0;
        auto r = i < right->size() ? (*right)[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::variant<UpdateFeed, std::string> UpdateFeed::parse(std::string_view bytes) {
    if (bytes.size() > maxBytes)
        return std::string("longer than ") + std::to_string(maxBytes) + " bytes";
    QJsonParseError error;
    auto document =
        QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
    if (document.isNull())
        return "not JSON: " + error.errorString().toStdString();
    if (!document.isObject())
        return std::string("not a JSON object");
    auto object = document.object();

    UpdateFeed feed;
    auto version = stringField(object, "version");
    auto build = stringField(object, "build");
    auto url = stringField(object, "url");
    auto signature = stringField(object, "signature");
    if (!version || !build || !url || !signature)
        return std::string("\"version\", \"build\", \"url\" and \"signature\" must be non-empty strings");
    if (!buildParts(*build))
        return "\"build\" is no build number: " + *build;
    auto rawSignature = UpdateConfiguration::decodeBase64(*signature);
    if (!rawSignature || rawSignature->size() != 64)
        return std::string("\"signature\" is not a Base64 Ed25519 signature");
    // A missing or non-numeric length reads as -1 and fails the range test. The round trip through
    // an integer refuses fractions such as 12.5.
    double length = object.value(QLatin1String("length")).toDouble(-1);
    if (!(length >= 1 && length <= static_cast<double>(UpdateArchive::maxArchiveBytes)) ||
        length != static_cast<double>(static_cast<std::uint64_t>(length)))
        return std::string("\"length\" is not a whole number of bytes within the limit");
    feed.version = *version;
    feed.build = *build;
    feed.url = *url;
    feed.length = static_cast<std::uint64_t>(length);
    feed.signature = *rawSignature;
    return feed;
}

} // namespace tw::host
