#pragma once

#include "Core/MediaKeys/ScriptablePlayer.h"
#include "Platform/Dispatch.h"
#include "Platform/Scripting.h"
#include "Platform/Workspace.h"

#include <optional>
#include <string>

namespace tw {

// Sends transport commands to Music and Spotify as scripts, and launches a player to make it play. No
// instances: the agent installs it once over its platform; every script runs on the "tonwell.players"
// queue, one at a time, in the order sent.
class Players {
public:
    Players() = delete;

    // The platform interfaces must outlive the installation, and scripts still queued.
    static void install(Workspace& workspace, Scripting& scripting, Dispatch& dispatch);
    static void reset();

    // What the player is told for the command; none when it has no such command.
    static std::optional<std::string> script(PlayerCommand command, ScriptablePlayer player);
    // Sends the command if the player runs; never launches it. Returns at once.
    static void send(PlayerCommand command, ScriptablePlayer player);
    // Makes the player play, opening it in the background first when it does not run. Returns at once.
    static void launchAndPlay(ScriptablePlayer player);
    // The workspace knows where an app with this bundle identifier is installed.
    static bool isInstalled(const std::string& bundleID);
};

} // namespace tw
