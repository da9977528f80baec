/*
 * Tests the problem report. show() asks with a form, then builds a working folder, open only to
 * its owner, that holds note.txt, diagnostics.txt, the log and recent crash reports. It zips that
 * folder and either uploads the zip to the service named in the bundle or saves it where the user
 * chooses. ReportRig gives the report its own temporary and crash folders and a fixed diagnostics
 * text. Simulated dialogs are answered in advance, in the order they will be asked. The simulated
 * network answers when the clock advances, and only a 200 with a text id counts as sent; every
 * other outcome ends in an alert. The last test swaps in the real HTTP client and a local server
 * to check the request and the zip on the wire.
 */
#include "Core/FileLog.h"
#include "Platform/Host/Network/QtHttpClient.h"
#include "Services/ReportProblem.h"
#include "tests/support/AgentRig.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipEntries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// Name of the report folder; with .zip appended, it is also the zip's name and the name the save
// panel suggests.
const std::string reportName = "Tonwell report 2026-01-05T09-00-00Z";
const char* const save = "Save to File\u2026";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The report over the agent rig: its own temporary and crash folders, a bundle that names the service,
// the zip written for real, the network simulated.
struct ReportRig {
    AgentRig rig;
    TempDir dir;
    fs::path temporary = dir.path() / "tmp";
    fs::path crashes = dir.path() / "DiagnosticReports";
    // Diagnostics are a fixed line so the file can be compared exactly.
    ReportProblem report{rig.machine, {temporary, crashes, [] { return std::string("diagnosis\n"); }}};

    // osVersion and the short version string become the os and version query values. The temporary
    // folder is created up front because working() lists it.
    ReportRig() {
        rig.machine.osVersion = "Version 14.4.1 (Build 23E224)";
        rig.bundle.setInfoValue("ServiceBaseURL", "https://reports.example.com");
        rig.bundle.setInfoValue("CFBundleShortVersionString", "2.3");
        fs::create_directories(temporary);
    }

    // The one working folder made so far.
    fs::path working() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(temporary))
            found.push_back(entry.path());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? fs::path() : found.front();
    }
    fs::path folder() const { return working() / reportName; }
    fs::path zip() const { return working() / (reportName + ".zip"); }

    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        for (const auto& entry : rig.systemLog.entries())
            out.push_back(entry.message);
        return out;
    }
    std::vector<std::pair<std::string, std::string>> alerts() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& alert : rig.dialogs.alerts())
            out.emplace_back(alert.message, alert.informativeText);
        return out;
    }
    // Sends with the form answered so, then lets the network answer.
    void send(const std::string& note = {}, const std::string& email = {}) {
        rig.dialogs.answerReportForm("Send Report", note, email);
        report.show();
        rig.clock.advance(1);
    }
};

// The form's texts, and an empty note and e-mail: "(none)", names without values in the address, the
// thanks for a user without an e-mail, and the working folder gone after the upload.
TEST(ReportProblem, SendsAnEmptyNoteAndEmail) {
    ReportRig r;
    r.rig.http.answer(200, R"({"id":"R-17"})");
    // Whitespace-only answers count as empty.
    r.rig.dialogs.answerReportForm("Send Report", "  \n\t", " \n");
    r.report.show();

    ASSERT_EQ(r.rig.dialogs.shown().size(), 1u);
    const auto& form = std::get<ReportForm>(r.rig.dialogs.shown()[0]);
    EXPECT_EQ(form.alert.message, "Report a Problem");
    EXPECT_EQ(
        form.alert.informativeText,
        "Describe what happened. The report includes Tonwell's log, your macOS version, audio and "
        "Bluetooth devices and permission state, and recent crash reports of Tonwell. It does not "
        "include recordings or your files, though it lists your audio devices and the apps using audio.");
    EXPECT_THAT(form.alert.buttons, ElementsAre("Send Report", save, "Cancel"));
    EXPECT_EQ(form.emailPlaceholder, "Your email, if you'd like a reply");

    // The e-mail header, a blank line, then the note (empty here) and its newline.
    EXPECT_EQ(readFile(r.folder() / "note.txt"), "Email: (none)\n\n\n");
    EXPECT_EQ(readFile(r.folder() / "diagnostics.txt"), "diagnosis\n");
    struct stat info {};
    ASSERT_EQ(::stat(r.working().c_str(), &info), 0);
    // Only the owner may read, write or enter the working folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_EQ(r.rig.http.requests().size(), 1u);
    const HttpRequest& request = r.rig.http.requests()[0];
    EXPECT_EQ(request.url,
              "https://reports.example.com/reports?app=tonwell&version=2.3&os=14.4.1&email&note");
    EXPECT_EQ(request.method, "POST");
    EXPECT_THAT(request.headers,
                ElementsAre(std::pair<std::string, std::string>("Content-Type", "application/zip")));
    // The upload times out at 60 s, which is why the failure test advances 60 s for the case with
    // no answer.
    EXPECT_EQ(request.timeoutSeconds, 60);
    EXPECT_EQ(request.body, readFile(r.zip()));
    fs::path working = r.working();

    // OK answers the Report sent alert, and after it the working folder is removed.
    r.rig.dialogs.answerAlert("OK");
    r.rig.clock.advance(1);
    EXPECT_FALSE(fs::exists(working));
    EXPECT_THAT(r.logLines(), ElementsAre("report a problem: sending", "report sent as R-17"));
    EXPECT_THAT(r.alerts(),
                ElementsAre(std::pair<std::string, std::string>(
                    "Report sent", "Thank you. Your report number is R-17. If you write to support, "
                                   "mention it.")));
    EXPECT_THAT(r.rig.dialogs.unanswered(), IsEmpty());
}

// A note of 2001 characters whose 2000th is astral goes out cut after that character, every reserved
// character percent-encoded; "note.txt" keeps the whole note.
TEST(ReportProblem, CutsALongNoteAtACharacterAndEncodesEveryValue) {
    ReportRig r;
    r.rig.bundle.setInfoValue("CFBundleShortVersionString", "2.3 beta+1");
    // head is 9 characters (the é counts as one). Adding 1990 'a' characters and one emoji makes
    // kept 2000 characters, so the final z is cut from the URL. Plus becomes %2B, @ becomes %40
    // and a space becomes %20, including inside the version value.
    const std::string head = "+&=#% \u00e9/?";
    std::string kept = head + std::string(1999 - 9, 'a') + "\U0001F600";
    std::string note = kept + "z";
    r.rig.http.answer(200, R"({"id":"R-1"})");
    r.rig.dialogs.answerReportForm("Send Report", note, "me+x@example.com");
    r.report.show();
    EXPECT_EQ(readFile(r.folder() / "note.txt"), "Email: me+x@example.com\n\n" + note + "\n");
    r.rig.dialogs.answerAlert("OK");
    r.rig.clock.advance(1);

    ASSERT_EQ(r.rig.http.requests().size(), 1u);
    EXPECT_EQ(r.rig.http.requests()[0].url,
              "https://reports.example.com/reports?app=tonwell&version=2.3%20beta%2B1&os=14.4.1"
              "&email=me%2Bx%40example.com&note=%2B%26%3D%23%25%20%C3%A9%2F%3F" +
                  std::string(1990, 'a') + "%F0%9F%98%80");
    // With an e-mail, the thanks promises a reply to it instead of asking the user to mention the
    // number.
    EXPECT_EQ(r.rig.dialogs.alerts().back().informativeText,
              "Thank you. Your report number is R-1. We'll reply to me+x@example.com.");
}

// Missing parts become 0: 15.5 gives 15.5.0, and an empty string gives 0.0.0.
TEST(ReportProblem, TheSystemVersionGoesOutAsThreeNumbers) {
    EXPECT_EQ(ReportProblem::versionTriple("Version 14.4.1 (Build 23E224)"), "14.4.1");
    EXPECT_EQ(ReportProblem::versionTriple("15.5"), "15.5.0");
    EXPECT_EQ(ReportProblem::versionTriple(""), "0.0.0");
}

TEST(ReportProblem, PrefixCountsCharactersAsTheUserSeesThem) {
    // Counts grapheme clusters: the emoji is one character, and e with a combining acute accent is
    // one, so a limit of 1 keeps both code points.
    EXPECT_EQ(ReportProblem::prefix("ab\U0001F600c", 3), "ab\U0001F600");
    EXPECT_EQ(ReportProblem::prefix("e\u0301x", 1), "e\u0301"); // a base and its accent are one
    EXPECT_EQ(ReportProblem::prefix("short", 2000), "short");
    EXPECT_EQ(ReportProblem::prefix("", 3), "");
}

// Anything but a 200 with a text "id" is a failure: one error line, the alert offering to save, which
// "Cancel" declines. Control characters never reach the log or the alert.
TEST(ReportProblem, ServerAnswersThatAreNotAReportNumberFail) {
    struct Case {
        std::optional<int> status;
        std::string body;
        std::string logLine;
    };
    const Case cases[] = {
        {200, R"({"number":"R-1"})", "report upload failed: status 200"},
        {500, R"({"id":"R-1"})", "report upload failed: status 500"},
        {200, "<html>busy</html>", "report upload failed: status 200"},
        {200, R"({"id":17})", "report upload failed: status 200"},
        {200, R"(["R-1"])", "report upload failed: status 200"},
        {200, R"({"id":"\u0007\n"})", "report upload failed: status 200"},
        {std::nullopt, "", "report upload failed: The request timed out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ReportRig r;
        // No answer is queued in the timed-out case, so the request runs until the 60 s advance.
        if (c.status)
            r.rig.http.answer(*c.status, c.body);
        r.rig.dialogs.answerAlert("Cancel");
        r.send();
        r.rig.clock.advance(60);
        EXPECT_THAT(r.logLines(), ElementsAre("report a problem: sending", c.logLine));
        ASSERT_EQ(r.rig.dialogs.alerts().size(), 1u);
        const Alert alert = r.rig.dialogs.alerts()[0];
        EXPECT_EQ(alert.message, "The report could not be sent");
        EXPECT_EQ(alert.informativeText, "Save it instead and email it to support@marbleford.com.");
        EXPECT_THAT(alert.buttons, ElementsAre(save, "Cancel"));
        EXPECT_TRUE(r.rig.dialogs.savePanels().empty());
        // The zip stays after a failed upload, so it can still be saved.
        EXPECT_TRUE(fs::exists(r.zip()));
        EXPECT_THAT(r.rig.dialogs.unanswered(), IsEmpty());
    }

    ReportRig r;
    // Control characters in an accepted id are removed: the escape, the newline and the next-line
    // character disappear, leaving R-[31m9.
    r.rig.http.answer(200, "{\"id\":\"R-\\u001b[31m9\\n\\u0085\"}");
    r.send();
    EXPECT_EQ(r.logLines().back(), "report sent as R-[31m9");
    EXPECT_EQ(r.rig.dialogs.alerts().back().informativeText,
              "Thank you. Your report number is R-[31m9. If you write to support, mention it.");
}

TEST(ReportProblem, NoUsableServiceAddressMeansNothingIsSent) {
    // There is no upload for a missing, unparseable or space-containing base address. The empty
    // optional stands for a wrongly typed value, so an integer is stored instead of a string.
    for (std::optional<std::string> base :
         {std::optional<std::string>(), std::optional<std::string>("not an address"),
          std::optional<std::string>("https://exa mple.com")}) {
        ReportRig r;
        if (base)
            r.rig.bundle.setInfoValue("ServiceBaseURL", *base);
        else
            r.rig.bundle.setInfoValue("ServiceBaseURL", PlistValue(std::int64_t(1)));
        r.send();
        EXPECT_TRUE(r.rig.http.requests().empty());
        EXPECT_THAT(r.alerts(),
                    ElementsAre(std::pair<std::string, std::string>("Could not send the report.", "")));
    }
}

// Of the crash reports, only those named for the agent, readable and younger than 30 days, newest
// first, five at most; one that cannot be copied is left out of the report, which goes on.
TEST(ReportProblem, TakesTheFiveNewestRecentCrashReports) {
    ReportRig r;
    auto now = r.rig.clock.date();
    // Writes a file containing its own name and sets its modification time to daysOld before the
    // rig's clock.
    auto place = [&](const std::string& name, double daysOld) {
        fs::path path = r.crashes / name;
        writeFile(path, name);
        auto when = now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double>(daysOld * 86400));
        fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
    };
    // Six agent crash reports, one to six days old; the sixth is past the limit of five.
    for (int day = 1; day <= 6; ++day)
        place("Tonwell-" + std::to_string(day) + ".ips", day);
    // These are left out for being too old, named for another app, written in lower case, and
    // being a symlink to nothing.
    place("Tonwell-old.ips", 31);
    place("Other-0.ips", 0.5);
    place("tonwell-lower.ips", 0.5);
    fs::create_symlink(r.crashes / "gone", r.crashes / "Tonwell-dangling.ips");

    EXPECT_THAT(r.report.recentCrashReports(),
                ElementsAre(r.crashes / "Tonwell-1.ips", r.crashes / "Tonwell-2.ips",
                            r.crashes / "Tonwell-3.ips", r.crashes / "Tonwell-4.ips",
                            r.crashes / "Tonwell-5.ips"));

    // The directory counts as the newest, so it takes one of the five places. Copying it fails,
    // leaving four reports in the folder and no alert.
    fs::create_directory(r.crashes / "Tonwell-0.ips"); // newest, and cannot be copied as a file
    r.rig.dialogs.answerSavePanel(std::nullopt);
    r.rig.dialogs.answerReportForm(save);
    r.report.show();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(r.folder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("Tonwell-1.ips", "Tonwell-2.ips", "Tonwell-3.ips", "Tonwell-4.ips",
                                   "diagnostics.txt", "note.txt"));
    EXPECT_THAT(r.alerts(), IsEmpty());
}

// A file where the crash folder should be gives an empty list, not an error.
TEST(ReportProblem, AnUnreadableCrashFolderGivesNoReports) {
    ReportRig r;
    writeFile(r.crashes, "a file, not a folder");
    EXPECT_THAT(r.report.recentCrashReports(), IsEmpty());
}

// The log is flushed and its files copied whole.
TEST(ReportProblem, CopiesTheLogFiles) {
    ReportRig r;
    TempDir home;
    // Clears any earlier log setup before this one writes under the temporary home.
    Log::reset();
    Log::install(r.rig.systemLog, r.rig.bundle, r.rig.clock, home.path());
    Log::info("before the report");
    r.rig.dialogs.answerSavePanel(std::nullopt);
    r.rig.dialogs.answerReportForm(save);
    r.report.show();
    // The copy ends with the saving line, so the log is written out after show() logs that line
    // and before the copy is taken.
    EXPECT_THAT(readFile(r.folder() / "Tonwell.log"),
                testing::EndsWith("INFO before the report\n"
                                  "2026-01-05T09:00:00.000Z INFO report a problem: saving\n"));
}

// Cancel stops before anything is built: the temporary folder stays empty and the form is the only
// dialog shown.
TEST(ReportProblem, CancelBuildsNothingAndLogsNothing) {
    ReportRig r;
    r.rig.dialogs.answerReportForm("Cancel", "typed", "me@example.com");
    r.report.show();
    EXPECT_TRUE(fs::is_empty(r.temporary));
    EXPECT_THAT(r.logLines(), IsEmpty());
    EXPECT_EQ(r.rig.dialogs.shown().size(), 1u);
    EXPECT_TRUE(r.rig.http.requests().empty());
}

// A zip that fails: the alert, the tool's error in the log, nothing sent, no zip left.
TEST(ReportProblem, AZipFailureEndsTheReport) {
    ReportRig r;
    // failNext makes only the next archive call fail, with this message.
    r.rig.archiver.failNext("ditto: exit 1");
    r.send();
    EXPECT_THAT(r.alerts(),
                ElementsAre(std::pair<std::string, std::string>("Could not put the report together.", "")));
    EXPECT_THAT(r.logLines(), ElementsAre("report a problem: sending", "report: ditto: exit 1"));
    EXPECT_TRUE(r.rig.http.requests().empty());
    EXPECT_FALSE(fs::exists(r.zip()));
}

// A folder that cannot be made: the alert, and the error in the log.
TEST(ReportProblem, AFolderThatCannotBeMadeIsReported) {
    ReportRig r;
    // A file at the temporary folder's path makes creating the working folder fail.
    fs::remove_all(r.temporary);
    writeFile(r.temporary, "in the way");
    r.send();
    EXPECT_THAT(r.alerts(),
                ElementsAre(std::pair<std::string, std::string>("Could not put the report together.", "")));
    ASSERT_EQ(r.logLines().size(), 2u);
    // The error text comes from the file system, so only its prefix is checked.
    EXPECT_THAT(r.logLines()[1], testing::StartsWith("report: "));
}

// Saving puts the zip in place of what was there in one step; a folder is never replaced, and a move
// that fails keeps the user's file.
TEST(ReportProblem, SavingReplacesAFileAndNeverAFolder) {
    {
        // A plain file at the destination is replaced. The zip moves out of the working folder,
        // the folder stays, and the saved file is selected in the file viewer.
        ReportRig r;
        fs::path destination = r.dir.path() / "out.zip";
        writeFile(destination, "the user's old file");
        r.rig.dialogs.answerSavePanel(destination);
        r.rig.dialogs.answerReportForm(save);
        r.report.show();
        EXPECT_EQ(r.rig.dialogs.savePanels().at(0),
                  (SavePanel{"Save", reportName + ".zip", ContentType::zip}));
        // A zip archive begins with PK.
        EXPECT_EQ(readFile(destination).substr(0, 2), "PK");
        EXPECT_FALSE(fs::exists(r.zip()));
        EXPECT_TRUE(fs::exists(r.folder()));
        EXPECT_THAT(r.rig.world.workspace.fileViewerSelections(),
                    ElementsAre(std::vector<fs::path>{destination}));
        EXPECT_THAT(r.alerts(), IsEmpty());
    }
    {
        // A folder at the destination is kept with its contents, the zip stays, and the alert
        // carries the system's error text.
        ReportRig r;
        fs::path destination = r.dir.path() / "folder.zip";
        writeFile(destination / "keep.txt", "inside");
        r.rig.dialogs.answerSavePanel(destination);
        r.rig.dialogs.answerReportForm(save);
        r.report.show();
        EXPECT_EQ(readFile(destination / "keep.txt"), "inside");
        EXPECT_TRUE(fs::exists(r.zip()));
        EXPECT_THAT(r.alerts(), ElementsAre(std::pair<std::string, std::string>(
                                    "Could not save the report: Is a directory", "")));
        EXPECT_THAT(r.rig.world.workspace.fileViewerSelections(), IsEmpty());
    }
    {
        // The upload failed; by the time the user saves, the zip is gone.
        ReportRig r;
        fs::path destination = r.dir.path() / "out.zip";
        writeFile(destination, "the user's old file");
        r.rig.http.answer(500, "");
        // Answers are queued in the order they are asked: Save in the failure alert, the panel's
        // destination, then OK for the error alert.
        r.rig.dialogs.answerAlert(save);
        r.rig.dialogs.answerSavePanel(destination);
        r.rig.dialogs.answerAlert("OK");
        r.rig.dialogs.answerReportForm("Send Report");
        r.report.show();
        // The zip is removed before the upload answers, so the later save finds nothing to move
        // and the user's file is left as it was.
        fs::remove(r.zip());
        r.rig.clock.advance(1);
        EXPECT_EQ(readFile(destination), "the user's old file");
        EXPECT_EQ(r.alerts().back(), (std::pair<std::string, std::string>(
                                         "Could not save the report: No such file or directory", "")));
        EXPECT_THAT(r.rig.dialogs.unanswered(), IsEmpty());
    }
}

TEST(ReportProblem, CancellingTheSavePanelKeepsTheZip) {
    ReportRig r;
    r.rig.dialogs.answerSavePanel(std::nullopt);
    r.rig.dialogs.answerReportForm(save);
    r.report.show();
    EXPECT_TRUE(fs::exists(r.zip()));
    // Cancelling the panel logs only the saving line and keeps the zip.
    EXPECT_THAT(r.logLines(), ElementsAre("report a problem: saving"));
    EXPECT_THAT(r.alerts(), IsEmpty());
}

// --- End to end: the real zip, uploaded over real HTTP to a server in the test ---

TEST(ReportProblem, UploadsARealZipOverHttp) {
    // Uses the real Qt HTTP client and a local server. The loop below pumps events for up to 20 s,
    // until an alert appears.
    LocalHttpServer server(LocalHttpServer::ok(R"({"id":"R-42"})"));
    host::QtHttpClient network;
    ReportRig r;
    r.rig.http.connectTo(network);
    // Plain HTTP to the local server's port.
    r.rig.bundle.setInfoValue("ServiceBaseURL", "http://127.0.0.1:" + std::to_string(server.port()));
    r.rig.dialogs.answerReportForm("Send Report", "It crackles", "me@example.com");
    r.report.show();

    QElapsedTimer waited;
    waited.start();
    while (r.rig.dialogs.alerts().empty() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_THAT(r.alerts(),
                ElementsAre(std::pair<std::string, std::string>(
                    "Report sent", "Thank you. Your report number is R-42. We'll reply to me@example.com.")));
    EXPECT_TRUE(server.head().startsWith("POST /reports?app=tonwell&version=2.3&os=14.4.1"
                                         "&email=me%40example.com&note=It%20crackles HTTP/1.1"));
    EXPECT_TRUE(server.head().contains("Content-Type: application/zip"));
    // The zip holds the folder entry, then the two text files. With no log installed and no crash
    // folder, nothing else is inside.
    auto entries = test::zipEntries(server.body().toStdString());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, reportName + "/");
    EXPECT_EQ(entries[1],
              (std::pair<std::string, std::string>(reportName + "/diagnostics.txt", "diagnosis\n")));
    EXPECT_EQ(entries[2], (std::pair<std::string, std::string>(reportName + "/note.txt",
                                                               "Email: me@example.com\n\nIt crackles\n")));
}

} // namespace
} // namespace tw::test
