#pragma once

#include "Platform/ProcessTable.h"
#include "Platform/Workspace.h"

#include <set>
#include <string>

namespace tw {

// Maps an audio process to the application a user would name: helper processes are grouped under the
// running app that owns them.
class AppGrouping {
public:
    AppGrouping() = delete;

    // Regular apps, and accessory apps outside "com.apple.".
    static std::set<std::string> runningAppIDs(const Workspace& workspace);
    static std::set<std::string> regularAppIDs(const Workspace& workspace);
    // The running app whose identifier (plus ".") is the longest prefix of `id`, any letter case; the
    // system web engine's processes go to its browser; otherwise `id` itself.
    static std::string parent(const std::string& id, const std::set<std::string>& running);
    // `bundleID` itself when it runs, else the first running app up the parent chain (at most four
    // steps), else the prefix rule.
    static std::string owningApp(const Workspace& workspace, const ProcessTable& processTable, ProcessID pid,
                                 const std::string& bundleID, const std::set<std::string>& running);
};

} // namespace tw
