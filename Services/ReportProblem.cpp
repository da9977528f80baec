/*
 * Puts a problem report together and delivers it. show runs the form, then buildZip makes a
 * private working folder under the temporary directory, fills a report folder beside its zip and
 * has the archiver zip it. Then either upload posts the zip to the service named in the bundle, or
 * save moves the zip to where the user picks. The upload's answer arrives in a callback guarded by
 * token_. A failed upload can still end in save, because the zip stays on disk until a send
 * succeeds.
 */
#include "Services/ReportProblem.h"

#include "Core/FileLog.h"
#include "Core/Log.h"
#include "Core/UUID.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace tw {

namespace {

std::string trimmed(const std::string& text) {
    // Goes through QString, so Unicode white space at either end is removed as well as ASCII.
    return QString::fromStdString(text).trimmed().toStdString();
}

// "2026-01-05T09-00-00Z": the internet time stamp in UTC, fit for a file name.
std::string fileStamp(std::chrono::system_clock::time_point time) {
    std::string stamp = FileLog::stamp(time);
    // Removes the four characters after the nineteen of date and time, the ".sss" before the "Z".
    stamp.erase(19, 4); // the milliseconds
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return stamp;
}

// A description for a failed file operation on `path`.
std::string failure(const fs::path& path, const std::error_code& ec) {
    // Only the file name goes in the curly quotes, not the whole path.
    return "\u201c" + path.filename().string() + "\u201d: " + ec.message();
}

// Writes through a temporary file that replaces `path` only once complete.
std::optional<std::string> writeAtomically(const fs::path& path, const std::string& text) {
    QSaveFile file(QString::fromStdString(path.string()));
    // A short write counts as a failure. Returning before commit leaves `path` as it was, because
    // QSaveFile throws its temporary file away when it is not committed.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        return "\u201c" + path.filename().string() + "\u201d: " + file.errorString().toStdString();
    return std::nullopt;
}

// The working folder holds the user's note and logs: only the user may enter it. It must be new, so
// nothing another user prepared under that name is ever written into.
std::optional<std::string> makePrivateFolder(const fs::path& path) {
    std::error_code ec;
    // Any error here is left to mkdir below, which then fails.
    fs::create_directories(path.parent_path(), ec);
    // mkdir fails with EEXIST when the name is already taken, which keeps the folder-must-be-new
    // rule. Mode 0700 can only lose bits to the umask, so it never becomes wider.
    if (::mkdir(path.c_str(), 0700) != 0)
        return failure(path, std::error_code(errno, std::generic_category()));
    return std::nullopt;
}

std::string percentEncoded(const std::string& text) {
    // Everything but the unreserved characters is encoded as UTF-8 bytes, so a space becomes "%20"
    // and "&" becomes "%26".
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// Replaces `destination` with `source` in one step, so that a failure keeps what was there. A folder at
// the destination is never replaced.
std::optional<std::string> replaceAtomically(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    // symlink_status, so a link to a folder is not taken for a folder. A destination that does not
    // exist is not a folder and goes on.
    if (fs::is_directory(fs::symlink_status(destination, ec)))
        return std::error_code(EISDIR, std::generic_category()).message();
    // A rename within one file system replaces the destination in one step.
    if (std::rename(source.c_str(), destination.c_str()) == 0)
        return std::nullopt;
    // EXDEV means the two paths are on different file systems. Any other error is reported as it
    // is.
    if (errno != EXDEV)
        return std::error_code(errno, std::generic_category()).message();
    // Another file system: copy beside the destination, then rename over it.
    QFile in(QString::fromStdString(source.string()));
    QSaveFile out(QString::fromStdString(destination.string()));
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString().toStdString();
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString().toStdString();
    while (!in.atEnd()) {
        // Copies in pieces of 1 MiB so the whole file is never held at once.
        QByteArray chunk = in.read(1 << 20);
        // An empty read with no error just means there is nothing more to read.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return in.errorString().toStdString();
        if (out.write(chunk) != chunk.size())
            return out.errorString().toStdString();
    }
    if (!out.commit())
        return out.errorString().toStdString();
    // The source is removed only after the copy is committed. A failure to remove it is ignored.
    fs::remove(source, ec);
    return std::nullopt;
}

} // namespace

ReportProblem::ReportProblem(const Machine& machine, Options options)
    : machine_(machine), options_(std::move(options)) {
    // Empty fields take their defaults here, so the rest of the class never sees an empty path.
    if (options_.temporaryDirectory.empty())
        options_.temporaryDirectory = QDir::tempPath().toStdString();
    if (options_.crashReportsFolder.empty())
        options_.crashReportsFolder =
            fs::path(QDir::homePath().toStdString()) / "Library/Logs/DiagnosticReports";
}

void ReportProblem::show() {
    const std::string product = productName;
    ReportForm form{{AlertStyle::informational,
                     "Report a Problem",
                     "Describe what happened. The report includes " + product +
                         "'s log, your macOS version, audio and Bluetooth devices and permission state, and "
                         "recent crash reports of " +
                         product +
                         ". It does not include recordings or your files, though it lists your audio devices "
                         "and the apps using audio.",
                     {"Send Report", "Save to File\u2026", "Cancel"}},
                    "Your email, if you'd like a reply"};
    ReportFormAnswer answer = machine_.dialogs.runReportForm(form);
    // Button 0 sends, button 1 saves, and any other answer cancels with nothing done.
    bool sending = answer.button == 0;
    if (!sending && answer.button != 1)
        return;
    // The trimmed values go both into note.txt and into the upload's query.
    std::string note = trimmed(answer.note);
    std::string email = trimmed(answer.email);
    Log::info(std::string("report a problem: ") + (sending ? "sending" : "saving"));
    auto zip = buildZip(note, email);
    if (!zip) {
        alert(AlertStyle::warning, "Could not put the report together.");
        return;
    }
    if (sending)
        upload(*zip, note, email);
    else
        save(*zip);
}

// The name is the product name without spaces plus the time stamp. A new UUID makes each working
// folder unique. The zip is written beside the report folder, not inside it, so zipping never
// takes in the zip itself.
std::optional<fs::path> ReportProblem::buildZip(const std::string& note, const std::string& email) {
    std::string name = productName;
    std::erase(name, ' ');
    name += " report " + fileStamp(machine_.dispatch.date());
    fs::path working = options_.temporaryDirectory / ("report-" + newUUIDString());
    fs::path folder = working / name;
    fs::path zip = working / (name + ".zip");

    auto build = [&]() -> std::optional<std::string> {
        if (auto error = makePrivateFolder(working))
            return error;
        std::error_code ec;
        // create_directory returns false with no error when the folder already exists, so
        // file_exists stands in for the cause.
        if (!fs::create_directory(folder, ec))
            return failure(folder, ec ? ec : std::make_error_code(std::errc::file_exists));
        // Without a diagnosis function the file is written empty.
        std::string diagnosis = options_.diagnosis ? options_.diagnosis() : std::string();
        if (auto error = writeAtomically(folder / "diagnostics.txt", diagnosis))
            return error;
        // For a note with no e-mail the file reads "Email: (none)", a blank line, then the note.
        if (auto error = writeAtomically(folder / "note.txt", "Email: " + (email.empty() ? "(none)" : email) +
                                                                  "\n\n" + note + "\n"))
            return error;
        if (FileLog* log = Log::file()) {
            // Flushed first so the copies hold every line logged so far.
            log->flush();
            for (const auto& file : log->files())
                if (!fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing, ec))
                    return failure(file, ec);
        }
        return std::nullopt;
    };
    if (auto error = build()) {
        Log::error("report: " + *error);
        return std::nullopt;
    }
    // Crash reports are best effort: a report that fails to copy is left out without failing the
    // build.
    for (const auto& report : recentCrashReports()) {
        std::error_code skipped;
        fs::copy_file(report, folder / report.filename(), fs::copy_options::overwrite_existing, skipped);
    }
    if (auto error = machine_.archiver.zipFolder(folder, zip)) {
        Log::error("report: " + *error);
        return std::nullopt;
    }
    // The working folder stays on disk. Only a successful upload removes it.
    return zip;
}

std::vector<fs::path> ReportProblem::recentCrashReports() const {
    using namespace std::chrono;
    // The cutoff is now less crashReportAge, 2,592,000 s (30 × 86,400). It is measured on the
    // dispatch clock, so tests can set the time.
    auto cutoff =
        machine_.dispatch.date() - duration_cast<system_clock::duration>(duration<double>(crashReportAge));
    std::vector<std::pair<system_clock::time_point, fs::path>> found;
    std::error_code ec;
    // A missing or unreadable folder sets ec, and the loop never runs, so the result is an empty
    // list. An error while stepping ends the scan with what was found so far.
    fs::directory_iterator it(options_.crashReportsFolder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        // Only files whose names begin with the product name count.
        if (!path.filename().string().starts_with(productName))
            continue;
        std::error_code unreadable;
        auto modified = fs::last_write_time(path, unreadable);
        if (unreadable)
            continue;
        auto date = time_point_cast<system_clock::duration>(file_clock::to_sys(modified));
        // Strictly newer than the cutoff; a file exactly at the cutoff is left out.
        if (date > cutoff)
            found.emplace_back(date, path);
    }
    // Newest first. The sort is stable, so files with equal times keep the order the directory
    // gave.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> out;
    for (std::size_t i = 0; i < found.size() && i < crashReportLimit; ++i)
        out.push_back(found[i].second);
    return out;
}

// For "14.4.1 (Build 23E224)" it takes 14, 4 and 1, and the loop stops at three parts before the
// space. For "15.5" it gets two parts and pads them to "15.5.0". Text with no digits, or empty
// text, gives "0.0.0".
std::string ReportProblem::versionTriple(const std::string& osVersion) {
    std::string out;
    std::size_t parts = 0;
    for (std::size_t i = 0; i < osVersion.size() && parts < 3;) {
        if (!std::isdigit(static_cast<unsigned char>(osVersion[i]))) {
            // Non-digits before the first number are skipped, so "Version 14.4" gives "14.4.0".
            if (parts > 0 && osVersion[i] != '.')
                break; // past the version ("14.4.1 (Build 23E224)")
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < osVersion.size() && std::isdigit(static_cast<unsigned char>(osVersion[end])))
            ++end;
        out += (parts++ ? "." : "") + osVersion.substr(i, end - i);
        i = end;
    }
    for (; parts < 3; ++parts)
        out += parts ? ".0" : "0";
    return out;
}

std::string ReportProblem::prefix(const std::string& text, std::size_t limit) {
    QString q = QString::fromStdString(text);
    // Boundaries are grapheme clusters, so "e" with a combining acute and a limit of 1 keeps both
    // code units. A limit of 0 gives empty text, and shorter text comes back whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, q);
    std::size_t count = 0;
    qsizetype end = 0;
    while (count < limit) {
        // The first boundary past 0 ends the first character. A negative result means the end of
        // the text.
        qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++count;
    }
    return q.left(end).toStdString();
}

std::string ReportProblem::withoutControls(const std::string& text) {
    QString out;
    // Each QChar is one UTF-16 unit. Surrogate halves are not Other_Control, so characters outside
    // the Basic Multilingual Plane are kept whole.
    for (QChar c : QString::fromStdString(text))
        if (c.category() != QChar::Other_Control)
            out.append(c);
    return out.toStdString();
}

std::optional<std::string> ReportProblem::uploadAddress(const std::string& base, const std::string& note,
                                                        const std::string& email) const {
    QUrl url(QString::fromStdString(base + "/reports"), QUrl::StrictMode);
    // A base without a scheme or host, such as a bare host name, gives no address.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    std::optional<std::string> version;
    if (auto value = machine_.bundle.infoValue("CFBundleShortVersionString"))
        if (const auto* text = value->asString())
            version = *text;
    // The items go in this order. An item with no value is written as its bare name with no "=".
    // The note is cut to noteLimit characters before it is encoded.
    std::vector<std::pair<std::string, std::optional<std::string>>> items{
        {"app", "tonwell"},
        {"version", version},
        {"os", versionTriple(machine_.osVersion)},
        {"email", email.empty() ? std::nullopt : std::optional(email)},
        {"note", note.empty() ? std::nullopt : std::optional(prefix(note, noteLimit))}};
    std::string query;
    for (const auto& [name, value] : items) {
        query += (query.empty() ? "" : "&") + name;
        if (value)
            query += "=" + percentEncoded(*value);
    }
    // Any query or fragment in the base is dropped before the new query is added.
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment).toStdString() + "?" +
           query;
}

void ReportProblem::upload(const fs::path& zip, const std::string& note, const std::string& email) {
    std::optional<std::string> address;
    // With no ServiceBaseURL string in the bundle, address stays empty and the warning below is
    // shown.
    if (auto base = machine_.bundle.infoValue("ServiceBaseURL"))
        if (const auto* text = base->asString())
            address = uploadAddress(*text, note, email);
    std::ifstream in(zip, std::ios::binary);
    std::string body;
    // The whole zip is read into memory as the request body.
    if (in.is_open())
        body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!address || !in.is_open() || in.bad()) {
        alert(AlertStyle::warning, "Could not send the report.");
        return;
    }
    HttpRequest request{*address, "POST", {{"Content-Type", "application/zip"}}, std::move(body), 60};
    // zip and email are copied into the callback. The token check first makes an answer that
    // arrives after the ReportProblem is gone do nothing.
    machine_.http.send(std::move(request), [this, alive = token_.weak(), zip, email](HttpResponse response) {
        if (!LifetimeToken::alive(alive))
            return;
        std::optional<std::string> number;
        if (!response.error && !response.body.empty()) {
            // Parsing without exceptions yields a discarded value for malformed JSON, and that
            // value fails is_object.
            auto json = nlohmann::json::parse(response.body, nullptr, false);
            if (json.is_object() && json.contains("id") && json["id"].is_string()) {
                // Control characters are stripped because the id is shown in the log and in an
                // alert.
                std::string id = withoutControls(json["id"].get<std::string>());
                if (!id.empty())
                    number = id;
            }
        }
        // Success needs both a usable id and status 200. Anything else takes the failure path
        // below.
        if (number && response.status == 200) {
            Log::info("report sent as " + *number);
            std::error_code ignored;
            // The zip's parent is the working folder, so this removes both the report folder and
            // the zip.
            fs::remove_all(zip.parent_path(), ignored);
            alert(AlertStyle::informational, "Report sent",
                  "Thank you. Your report number is " + *number + "." +
                      (email.empty() ? " If you write to support, mention it."
                                     : " We'll reply to " + email + "."));
            return;
        }
        Log::error(
            "report upload failed: " +
            (response.error ? *response.error : "status " + std::to_string(response.status.value_or(0))));
        std::string support = defaultSupportEmail;
        if (auto value = machine_.bundle.infoValue(supportEmailKey))
            if (const auto* text = value->asString())
                support = *text;
        AlertAnswer answer = machine_.dialogs.runAlert({AlertStyle::warning,
                                                        "The report could not be sent",
                                                        "Save it instead and email it to " + support + ".",
                                                        {"Save to File\u2026", "Cancel"}});
        // The zip is still in the working folder, so saving it needs nothing rebuilt.
        if (answer.button == 0)
            save(zip);
    });
}

void ReportProblem::save(const fs::path& zip) {
    auto destination = machine_.dialogs.runSavePanel({"Save", zip.filename().string(), ContentType::zip});
    if (!destination)
        return;
    // The zip is moved, not copied. The unzipped report folder stays behind in the working folder.
    if (auto error = replaceAtomically(zip, *destination)) {
        alert(AlertStyle::warning, "Could not save the report: " + *error);
        return;
    }
    machine_.workspace.activateFileViewerSelecting({*destination});
}

void ReportProblem::alert(AlertStyle style, const std::string& message, const std::string& informativeText) {
    machine_.dialogs.runAlert({style, message, informativeText, {}});
}

} // namespace tw
