/*
 * Collects app identifiers from the workspace's running applications and maps a process's bundle
 * identifier to one of them. owningApp first walks the process's parent chain looking for a
 * running app. It then falls back to parent, which matches the identifier against running apps by
 * case-insensitive prefix and, failing that, by the web engine rule.
 */
#include "AppGrouping.h"

#include <algorithm>
#include <cctype>

namespace tw {

namespace {
std::string lowered(const std::string& text) {
    std::string out = text;
    // Each character is passed through unsigned char so that bytes above 127 never reach tolower
    // as negative values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Parents below this are the kernel and launchd, which own every app.
constexpr ProcessID firstUserPid = 2;
constexpr int maxParentSteps = 4;
} // namespace

std::set<std::string> AppGrouping::runningAppIDs(const Workspace& workspace) {
    std::set<std::string> ids;
    for (const auto& app : workspace.runningApplications()) {
        if (!app.bundleIdentifier)
            continue;
        const auto& id = *app.bundleIdentifier;
        // Accessory apps are kept only outside "com.apple.". Apps without an identifier never
        // count.
        if (app.activationPolicy == ActivationPolicy::regular ||
            (app.activationPolicy == ActivationPolicy::accessory && !id.starts_with("com.apple.")))
            ids.insert(id);
    }
    return ids;
}

std::set<std::string> AppGrouping::regularAppIDs(const Workspace& workspace) {
    std::set<std::string> ids;
    for (const auto& app : workspace.runningApplications())
        if (app.bundleIdentifier && app.activationPolicy == ActivationPolicy::regular)
            ids.insert(*app.bundleIdentifier);
    return ids;
}

std::string AppGrouping::parent(const std::string& id, const std::set<std::string>& running) {
    if (running.count(id))
        return id;
    const std::string low = lowered(id);
    const std::string* best = nullptr;
    // The trailing "." keeps "com.a.b" from matching "com.a.bx". With "com.a.b" and "com.a.b.c"
    // both running, "COM.A.B.C.helper" goes to the longer "com.a.b.c".
    for (const auto& r : running)
        if (low.starts_with(lowered(r) + ".") && (!best || r.size() > best->size()))
            best = &r;
    if (best)
        return *best;
    // Unlike the prefix test, this check is case-sensitive, and it applies only when no prefix
    // matched.
    if (id.starts_with("com.apple.WebKit") && running.count("com.apple.Safari"))
        return "com.apple.Safari";
    return id;
}

std::string AppGrouping::owningApp(const Workspace& workspace, const ProcessTable& processTable,
                                   ProcessID pid, const std::string& bundleID,
                                   const std::set<std::string>& running) {
    if (running.count(bundleID))
        return bundleID;
    ProcessID current = pid;
    // At most four ancestors are looked at. The walk ends early when the process table has no
    // record.
    for (int step = 0; step < maxParentSteps; ++step) {
        auto record = processTable.record(current);
        if (!record)
            break;
        ProcessID parentPid = record->parentPid;
        // Parent ids 0 and 1 end the walk.
        if (parentPid < firstUserPid)
            break;
        if (auto app = workspace.runningApplication(parentPid);
            app && app->bundleIdentifier && running.count(*app->bundleIdentifier))
            return *app->bundleIdentifier;
        current = parentPid;
    }
    // No ancestor is a running app, so the prefix rule decides.
    return parent(bundleID, running);
}

} // namespace tw
