#pragma once

#include "Platform/UpdateConfiguration.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::host {

// The steps of installing a downloaded update: the archive is a zip holding one bundle folder (as
// "Tonwell.app/Contents/..."), signed whole with Ed25519. Nothing is unpacked before the signature holds.
namespace UpdateArchive {

// Largest archive accepted, and largest total its entries may unpack to.
constexpr std::size_t maxArchiveBytes = 256u << 20;
constexpr std::uint64_t maxUnpackedBytes = 1ull << 30;

// True when `signature` (64 raw bytes) is `publicKey`'s Ed25519 signature of `archive`.
bool verify(std::string_view archive, std::string_view signature,
            const UpdateConfiguration::PublicKey& publicKey);

// Unpacks `archive` into the existing empty folder `into`. Every entry must lie inside `topFolder`: an
// absolute name, a "." or ".." component, a backslash, a symbolic link, a duplicate or an archive that
// unpacks to more than `maxUnpackedBytes` is refused. Files are 0755 when the archive marks them
// executable, else 0644. None on success, else why it failed (what was written is left for the caller to
// remove with `into`).
std::optional<std::string> unpack(std::string_view archive, const std::filesystem::path& into,
                                  const std::string& topFolder);

// Puts `staged` in place of `target` in one step where the file system can (the old copy then sits at
// `staged`), else by two renames that are undone when the second fails. None on success.
std::optional<std::string> replace(const std::filesystem::path& target, const std::filesystem::path& staged);

// Makes `folder` (and its parents) and leaves it a directory of this user's that only this user can
// enter (0700). None on success.
std::optional<std::string> makePrivateFolder(const std::filesystem::path& folder);

} // namespace UpdateArchive

} // namespace tw::host
