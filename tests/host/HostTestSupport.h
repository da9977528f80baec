#pragma once

#include "Platform/HttpClient.h"
#include "Platform/PlistValue.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tw::host::test {

using tw::test::TempDir;

// Runs the Qt event loop until `done` holds or `timeout` passes; returns `done()`.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Sends `request` and runs the event loop until its completion ran (at most 20 s); the response, or none
// when it never came. A completion that runs within `send` fails the test.
std::optional<HttpResponse> sendAndWait(HttpClient& client, HttpRequest request);

// This test binary as a helper process, `--helper-<name> args...`, started and not waited for.
std::unique_ptr<QProcess> startHelper(const std::string& name, const QStringList& args);
// Waits for a helper; its exit status, or -1 when it crashed or did not finish in time.
int finish(QProcess& helper, std::chrono::milliseconds timeout = std::chrono::seconds(60));
// Entry of the helper processes (called from main).
int runHelper(int argc, char** argv);

// One value of every property-list type, nested ones included.
PlistDictionary everyType();
// An XML property list: a dictionary whose key "deep" holds `depth` arrays, one inside the other.
std::string nestedPlist(int depth);
// The same as a binary property list.
std::string nestedBinaryPlist(int depth);
// A binary property list of a few hundred bytes: a dictionary whose key "bomb" holds an array of two
// references to the next array, `levels` deep, so that copying every reference makes 2^levels arrays.
std::string sharedReferenceBomb(int levels);
// A binary property list of one dictionary holding `value` under `key`, both objects as encoded (marker
// byte, then contents).
std::string binaryDictionary(const std::string& key, const std::string& value);

} // namespace tw::host::test
