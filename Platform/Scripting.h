#pragma once

#include "Platform/PlistValue.h"

#include <memory>
#include <optional>
#include <string>

namespace tw {

// The keys of a script error dictionary.
namespace scripterror {
inline constexpr const char* message = "NSAppleScriptErrorMessage";
inline constexpr const char* number = "NSAppleScriptErrorNumber";
inline constexpr const char* briefMessage = "NSAppleScriptErrorBriefMessage";
inline constexpr const char* appName = "NSAppleScriptErrorAppName";
} // namespace scripterror

// A script made from source text; compiled when it first runs.
class Script {
public:
    virtual ~Script() = default;
    // Runs the script; blocks until the target app answered. None on success, else the error dictionary.
    virtual std::optional<PlistDictionary> execute() = 0;
};

// Scripts that send Apple events to other apps. `make` may be called from any thread; a script runs on
// the thread that executes it.
class Scripting {
public:
    virtual ~Scripting() = default;
    // None when no script can be made from the text.
    virtual std::unique_ptr<Script> make(const std::string& source) = 0;
};

} // namespace tw
