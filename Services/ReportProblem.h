#pragma once

#include "Platform/Dispatch.h"
#include "Services/Machine.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// "Report a Problem…": asks the user for a note and an e-mail address, puts a report folder together
// (diagnosis, note, the agent's logs, recent crash reports), zips it and uploads it to the report
// service, or lets the user save the zip. Main thread only; the upload's answer arrives later on the
// main queue.
class ReportProblem {
public:
    struct Options {
        // Where each report gets its private working folder; the system's temporary folder when empty.
        std::filesystem::path temporaryDirectory;
        // Where the system leaves crash reports; "~/Library/Logs/DiagnosticReports" when empty.
        std::filesystem::path crashReportsFolder;
        // The diagnosis text written into the report.
        std::function<std::string()> diagnosis;
    };

    static constexpr const char* productName = "Tonwell";
    static constexpr std::size_t noteLimit = 2000;
    static constexpr double crashReportAge = 2'592'000; // 30 days
    static constexpr std::size_t crashReportLimit = 5;
    // Used when the bundle names no support address under `supportEmailKey`.
    static constexpr const char* supportEmailKey = "SupportEmail";
    static constexpr const char* defaultSupportEmail = "support@marbleford.com";

    // `machine` must outlive the report.
    ReportProblem(const Machine& machine, Options options);
    ReportProblem(const ReportProblem&) = delete;
    ReportProblem& operator=(const ReportProblem&) = delete;

    // Runs the dialog and what the user chose; returns when the dialog and any alert of this part are
    // done (an upload's result arrives later).
    void show();
    // Builds the report folder and its zip; the zip's location, or none on failure.
    std::optional<std::filesystem::path> buildZip(const std::string& note, const std::string& email);
    // The crash reports to include, newest first.
    std::vector<std::filesystem::path> recentCrashReports() const;

    // The upload's address for this note and e-mail under `base`, or none when no address can be formed.
    std::optional<std::string> uploadAddress(const std::string& base, const std::string& note,
                                             const std::string& email) const;
    // "major.minor.patch" of a system version as the system words it ("15.5" is "15.5.0").
    static std::string versionTriple(const std::string& osVersion);
    // At most `limit` characters (as the user sees them) of `text`, never splitting one.
    static std::string prefix(const std::string& text, std::size_t limit);
    // `text` without control characters.
    static std::string withoutControls(const std::string& text);

private:
    void upload(const std::filesystem::path& zip, const std::string& note, const std::string& email);
    void save(const std::filesystem::path& zip);
    void alert(AlertStyle style, const std::string& message, const std::string& informativeText = {});

    const Machine& machine_;
    Options options_;
    LifetimeToken token_;
};

} // namespace tw
