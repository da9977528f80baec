#pragma once

#include "Platform/Store.h"

namespace tw {

// What both programs share: the notification names between them, the one defaults domain they both open,
// and the store of the installed settings model.
namespace Shared {

// Distributed; settings program to agent.
inline constexpr const char* commandName = "com.marbleford.tonwell.command";
// Distributed; agent to settings program.
inline constexpr const char* statusName = "com.marbleford.tonwell.status";
// The defaults domain of both programs. The settings program opens this domain too and never falls back
// to one of its own, which the agent would not read.
inline constexpr const char* domain = "com.marbleford.tonwell";
// The agent's bundle identifier.
inline constexpr const char* agentIdentifier = "com.marbleford.tonwell";

// True exactly when the running bundle's identifier is the agent's; asked afresh on every call.
bool isAgent();
// The shared defaults store (the one `Settings::shared()` reads and writes).
Store& store();

} // namespace Shared

} // namespace tw
