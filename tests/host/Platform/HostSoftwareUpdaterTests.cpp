/*
 * Runs the host software updater end to end against a local TLS server. UpdaterRig sets up an
 * installed bundle of build 5, a signing key, a feed and simulated dialogs, then builds the
 * updater through HostSoftwareUpdates with the standard user driver. Each test publishes a zipped
 * bundle and a JSON feed signed with Ed25519, starts a check, and waits on the event loop for the
 * outcome alert. It then inspects the offered versions, progress texts, log lines and the bundle
 * on disk. An accepted build replaces the bundle in place, while each refused case must leave
 * build 5 untouched and write exactly one log line.
 */
#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/Network/HostSoftwareUpdates.h"
#include "Platform/Host/PlistCodec.h"
#include "Platform/Sim/SimDialogs.h"
#include "Platform/StandardUpdateDriver.h"
#include "tests/host/HostTestSupport.h"
#include "tests/host/TlsTestServer.h"

#include <QByteArray>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

namespace tw::host::test {
namespace {

namespace fs = std::filesystem;
using Outcome = UpdateUserDriver::Outcome;

// Binary mode returns the bytes unchanged, which the zip data needs.
std::string readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Base64 through Qt is the form both the Info.plist public key and the feed's signature take here.
std::string base64(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// An Ed25519 key pair made for the test.
class Signer {
public:
    // A fresh key pair is made for every Signer, so each rig and the case's other signer hold
    // distinct keys.
    Signer() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~Signer() { EVP_PKEY_free(key_); }
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    // An Ed25519 public key is 32 raw bytes; it is extracted and base64-encoded for the
    // Info.plist.
    std::string publicKey() const {
        std::string raw(32, '\0');
        size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return base64(raw);
    }
    // Ed25519 signs the whole message in one call without a separate digest, hence the null digest
    // type and the single EVP_DigestSign. The 64-byte signature is base64-encoded for the feed.
    std::string sign(const std::string& bytes) const {
        std::string signature(64, '\0');
        size_t size = signature.size();
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EVP_MD_CTX_free(context);
        return base64(signature);
    }

private:
    EVP_PKEY* key_;
};

// Produces an XML plist holding the identifier and CFBundleVersion set to build. Entries in more
// add or replace keys, such as the public key and feed address.
std::string infoPlist(const std::string& build, const std::map<std::string, std::string>& more = {}) {
    PlistDictionary info{{"CFBundleIdentifier", "com.marbleford.tonwell"}, {"CFBundleVersion", build}};
    for (const auto& [key, value] : more)
        info[key] = value;
    return PlistCodec::encode(info, PlistCodec::Format::xml);
}

// A zip of named entries; a name ending in "/" is a folder. `modes` gives Unix modes by name.
struct Entry {
    std::string name;
    std::string content;
    // The default marks a regular file with rw-r--r--. Callers pass 040755 for a folder, 0100755
    // for an executable and 0120777 for a symbolic link.
    unsigned mode = 0100644;
};
// libzip writes to a path, so the archive is built in a scratch file whose bytes are returned and
// which is then deleted. The Unix mode goes in the high 16 bits of the external attributes, where
// Unix unzip tools read it for ZIP_OPSYS_UNIX entries.
std::string zipOf(const fs::path& scratch, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& e : entries) {
        zip_int64_t index;
        if (e.name.back() == '/') {
            index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // With a freep of 0 the buffer is not copied, so the content must stay alive until
            // zip_close; entries outlives this function, so it does.
            auto* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
            index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        EXPECT_GE(index, 0) << e.name;
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(e.mode) << 16);
    }
    // zip_close is where libzip actually writes the archive, so a failure would surface here.
    EXPECT_EQ(zip_close(archive), 0);
    auto bytes = readAll(scratch);
    fs::remove(scratch);
    return bytes;
}

// A bundle at Applications/Tonwell.app running build 5, an https server with a feed, an updater over it
// with the standard driver, whose dialogs install what they offer unless told otherwise.
struct UpdaterRig {
    // Members are built in declaration order: temp exists before the paths built from it, and
    // server and signer exist before the constructor writes a bundle that uses both.
    TempDir temp;
    fs::path applications = temp.path() / "Applications";
    fs::path bundlePath = applications / "Tonwell.app";
    fs::path privateFolder = temp.path() / "cache" / "Updates";
    TlsTestServer server;
    Signer signer;
    HostDispatch dispatch;
    std::vector<std::string> lines;
    sim::SimDialogs dialogs;
    std::unique_ptr<HostBundle> bundle;
    struct Delegate : UpdateUserDriverDelegate {
        // Claims support for gentle reminders; the scheduled offer in
        // AScheduledCheckOffersGentlyAndMayBeDeclined then shows with inFront false.
        bool supportsGentleScheduledUpdateReminders() const override { return true; }
    } delegate;
    // Destroyed in reverse order, so the updater goes before the driver and the framework it was
    // built from.
    std::unique_ptr<HostSoftwareUpdates> framework;
    std::unique_ptr<UpdateUserDriver> driver;
    std::unique_ptr<SoftwareUpdater> updater;

    // With trustServer false, the server's certificate is left out of the extra trusted ones, so
    // the connection to it fails. feedURL replaces the server's feed address, for example with an
    // http one.
    explicit UpdaterRig(bool trustServer = true, std::optional<std::string> feedURL = std::nullopt) {
        writeBundle(bundlePath, "5", "old", feedURL.value_or(server.url("/feed.json")));
        bundle = std::make_unique<HostBundle>(bundlePath / "Contents" / "MacOS" / "Tonwell");
        HostSoftwareUpdates::Options options;
        options.folder = privateFolder;
        if (trustServer)
            options.extraCertificates = {server.certificate()};
        // Collects every updater log line; the tests expect none on success and exactly one on
        // each refusal.
        options.log = [this](const std::string& line) { lines.push_back(line); };
        framework = std::make_unique<HostSoftwareUpdates>(dispatch, dialogs, options);
        driver = framework->makeStandardUserDriver(*bundle, delegate);
        updater = framework->makeUpdater(*bundle, *bundle, *driver);
    }

    void writeBundle(const fs::path& at, const std::string& build, const std::string& marker,
                     const std::string& feed) {
        // Writes Info.plist with the build, the test key and the feed address, an executable
        // program, and a marker whose text tells the old copy from an installed one.
        fs::create_directories(at / "Contents" / "MacOS");
        fs::create_directories(at / "Contents" / "Resources");
        std::ofstream(at / "Contents" / "Info.plist")
            << infoPlist(build, {{SoftwareUpdateFramework::publicKeyKey, signer.publicKey()},
                                 {SoftwareUpdateFramework::feedURLKey, feed}});
        std::ofstream(at / "Contents" / "MacOS" / "Tonwell") << "program " << marker;
        fs::permissions(at / "Contents" / "MacOS" / "Tonwell", fs::perms(0755));
        std::ofstream(at / "Contents" / "Resources" / "marker") << marker;
    }

    // A bundle of `build` whose marker reads `marker`, zipped as the release build makes it.
    std::string archive(const std::string& build, const std::string& marker = "new") {
        // A folder entry comes first, then an Info.plist without key or feed, the program at 0755
        // and the marker.
        return zipOf(temp.path() / "scratch.zip",
                     {{"Tonwell.app/", {}, 040755},
                      {"Tonwell.app/Contents/Info.plist", infoPlist(build)},
                      {"Tonwell.app/Contents/MacOS/Tonwell", "program " + marker, 0100755},
                      {"Tonwell.app/Contents/Resources/marker", marker}});
    }

    std::string feed(const std::string& build, const std::string& url, std::size_t length,
                     const std::string& signature) {
        // A single JSON object in which build 6 gives version "1.6"; length is the archive's byte
        // count.
        return R"({"version": "1.)" + build + R"(", "build": ")" + build + R"(", "url": ")" + url +
               R"(", "length": )" + std::to_string(length) + R"(, "signature": ")" + signature + R"("})";
    }

    // Serves `bytes` as the archive of `build`, with the feed describing it (signed by the test's key
    // unless `signature` says otherwise).
    void publish(const std::string& build, const std::string& bytes,
                 std::optional<std::string> signature = {}, std::optional<std::string> url = {}) {
        // By default the feed's signature is made over exactly the bytes served. A caller passes
        // signature to pair those bytes with one made over other bytes or by another key, and url
        // to point the feed elsewhere.
        server.serve("/Tonwell.zip", bytes);
        server.serve("/feed.json", feed(build, url.value_or(server.url("/Tonwell.zip")), bytes.size(),
                                        signature.value_or(signer.sign(bytes))));
    }

    // The versions offered, in order.
    std::vector<std::string> offers() const {
        std::vector<std::string> out;
        // Offer alerts are recognised by the message that offer() gives for any version, and only
        // their informative text changes with the version.
        for (const auto& alert : dialogs.alerts())
            if (alert.message == StandardUpdateDriver::offer("").message)
                out.push_back(alert.informativeText);
        return out;
    }
    // The outcomes shown, in order.
    std::vector<Alert> outcomes() const {
        std::vector<Alert> out;
        for (const auto& alert : dialogs.alerts())
            if (alert.message != StandardUpdateDriver::offer("").message)
                out.push_back(alert);
        return out;
    }
    // Waits for the next outcome to be shown; the outcome, or none when none came.
    std::optional<Outcome> nextOutcome() {
        // Counting before the wait means only an alert shown afterwards counts. It is then matched
        // by message against the three outcomes, and an unrecognised one gives none.
        auto before = outcomes().size();
        if (!runUntil([&] { return outcomes().size() > before; }, std::chrono::seconds(20)))
            return std::nullopt;
        for (auto o : {Outcome::upToDate, Outcome::installed, Outcome::failed})
            if (StandardUpdateDriver::outcome(o, "").message == outcomes().back().message)
                return o;
        return std::nullopt;
    }
    // The user's check (installing what it offers), run to its outcome.
    Outcome check() {
        // The answer is queued before the check, so the offer is answered with Install Update when
        // it appears.
        dialogs.answerAlert("Install Update");
        updater->checkForUpdates();
        auto outcome = nextOutcome();
        EXPECT_TRUE(outcome) << "no outcome";
        // A missing outcome has already failed the EXPECT above; returning failed lets the
        // caller's comparison still run.
        return outcome.value_or(Outcome::failed);
    }
    // The progress texts shown, in order.
    std::vector<std::string> progress() const {
        std::vector<std::string> out;
        for (const auto& shown : dialogs.shown())
            if (const auto* p = std::get_if<Progress>(&shown); p && (out.empty() || out.back() != p->text))
                out.push_back(p->text);
        return out;
    }

    std::string marker() const { return readAll(bundlePath / "Contents" / "Resources" / "marker"); }
    // Reads CFBundleVersion from disk each time, so after an install it gives the new build rather
    // than the one the rig started with.
    std::string runningBuild() const {
        auto info = PlistCodec::decode(readAll(bundlePath / "Contents" / "Info.plist"));
        return *info->asDictionary()->at("CFBundleVersion").asString();
    }
    // What lies beside the bundle: only the bundle itself once an update is done, whatever its outcome.
    std::vector<std::string> besideBundle() const {
        // Lists the Applications folder, where a leftover download or backup would show beside the
        // bundle.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(applications))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// The user's check: offered, watched through its steps, told the result; a later check compares with
// what is installed now, not with the build this process started from.
TEST(HostSoftwareUpdater, InstallsANewerSignedBuildInPlaceOfTheRunningOne) {
    UpdaterRig rig;
    rig.publish("6", rig.archive("6"));
    // check() queues Install Update before starting, so the offer is accepted.
    EXPECT_EQ(rig.check(), Outcome::installed);

    EXPECT_EQ(rig.offers(), std::vector{StandardUpdateDriver::offer("1.6").informativeText});
    // Three steps, with 1.6 taken from the feed's version field for build 6.
    EXPECT_EQ(rig.progress(), (std::vector<std::string>{"Checking for updates…", "Downloading Tonwell 1.6…",
                                                        "Installing Tonwell 1.6…"}));
    EXPECT_EQ(rig.dialogs.openProgressWindows(), 0);
    EXPECT_EQ(rig.outcomes().back(),
              StandardUpdateDriver::outcome(Outcome::installed,
                                            "Tonwell 1.6 is installed and runs from the next start."));
    // No log lines on success; if there is one, the first is printed.
    EXPECT_TRUE(rig.lines.empty()) << rig.lines.front();
    EXPECT_EQ(rig.marker(), "new");
    EXPECT_EQ(rig.runningBuild(), "6");
    auto program = fs::status(rig.bundlePath / "Contents" / "MacOS" / "Tonwell").permissions();
    EXPECT_EQ(program & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(rig.besideBundle(), std::vector<std::string>{"Tonwell.app"});
    // The download went to the private folder and is gone.
    EXPECT_EQ(fs::status(rig.privateFolder).permissions() & fs::perms::all, fs::perms(0700));
    EXPECT_TRUE(fs::is_empty(rig.privateFolder));

    // The second check compares the feed's build 6 with the 6 now in Info.plist, so it reports up
    // to date and offers nothing again.
    EXPECT_EQ(rig.check(), Outcome::upToDate);
    EXPECT_EQ(rig.offers().size(), 1u);
    EXPECT_EQ(rig.marker(), "new");
}

// A scheduled check that finds a build offers it behind the window in front; declined, nothing changes
// and nothing more is shown.
TEST(HostSoftwareUpdater, AScheduledCheckOffersGentlyAndMayBeDeclined) {
    UpdaterRig rig;
    rig.publish("6", rig.archive("6"));
    // Not Now is queued for the scheduled offer, and start() begins the scheduled check without an
    // error.
    rig.dialogs.answerAlert("Not Now");
    EXPECT_EQ(rig.updater->start(), std::nullopt);
    // The queued answer being used up shows that the offer was shown.
    ASSERT_TRUE(runUntil([&] { return rig.dialogs.pendingAnswers() == 0; }, std::chrono::seconds(20)));
    auto offer = StandardUpdateDriver::offer("1.6");
    // The gentle offer sits behind the window in front.
    offer.inFront = false;
    EXPECT_EQ(rig.dialogs.alerts(), std::vector{offer});
    EXPECT_TRUE(rig.progress().empty());

    // The user's check after it is answered at once, as it was offered.
    EXPECT_EQ(rig.check(), Outcome::installed);
    // The user's check offered the same build again, making two offers in all.
    EXPECT_EQ(rig.offers().size(), 2u);
    EXPECT_EQ(rig.marker(), "new");
}

// The same build or an older one is never offered, never downloaded.
TEST(HostSoftwareUpdater, IgnoresTheSameOrAnOlderBuild) {
    // 4 and 4.9.9 are older, 5 is the same, and 5.0 must count as the same as 5.
    for (const char* build : {"4", "5", "4.9.9", "5.0"}) {
        SCOPED_TRACE(build);
        UpdaterRig rig;
        rig.publish(build, rig.archive(build));
        EXPECT_EQ(rig.check(), Outcome::upToDate);
        EXPECT_TRUE(rig.offers().empty());
        // Only the feed was fetched; the archive was never requested.
        EXPECT_EQ(rig.server.requests(), std::vector<std::string>{"/feed.json"});
        EXPECT_TRUE(rig.lines.empty());
        EXPECT_EQ(rig.marker(), "old");
    }
}

// Whatever is wrong with the feed, its transport or the archive: one "updates: " line, a failed outcome,
// the running copy as it was and nothing left beside it.
TEST(HostSoftwareUpdater, RefusesWhatIsNotSafeAndLeavesTheRunningCopy) {
    // trustServer false leaves the server's certificate untrusted; plainFeed points the feed at an
    // http address on port 1.
    struct Case {
        const char* name;
        std::function<void(UpdaterRig&)> arrange;
        std::string linePrefix;
        bool trustServer = true;
        bool plainFeed = false;
    };
    const Case cases[] = {
        {"a tampered archive",
         [](UpdaterRig& rig) {
             auto bytes = rig.archive("6");
             auto signature = rig.signer.sign(bytes);
             // One bit in the middle is flipped after signing, so the signature covers other bytes
             // while the length still matches.
             bytes[bytes.size() / 2] ^= 0x01;
             rig.publish("6", bytes, signature);
         },
         "updates: archive refused: the signature does not match"},
        {"an archive signed by another key",
         [](UpdaterRig& rig) {
             Signer other;
             auto bytes = rig.archive("6");
             rig.publish("6", bytes, other.sign(bytes));
         },
         "updates: archive refused: the signature does not match"},
        {"a truncated archive",
         [](UpdaterRig& rig) {
             auto bytes = rig.archive("6");
             rig.publish("6", bytes);
             // The feed and signature describe the whole archive but 10 fewer bytes are served,
             // and the expected line is the length refusal.
             rig.server.serve("/Tonwell.zip", bytes.substr(0, bytes.size() - 10));
         },
         "updates: archive refused: not the length the feed gives"},
        {"a feed over plain http", [](UpdaterRig&) {},
         "updates: cannot check: The update feed address is not an https address: http://", true, true},
        {"an archive over plain http",
         [](UpdaterRig& rig) { rig.publish("6", rig.archive("6"), {}, "http://127.0.0.1:1/Tonwell.zip"); },
         "updates: download refused, not https: http://127.0.0.1:1/Tonwell.zip"},
        {"a server the updater does not trust", [](UpdaterRig& rig) { rig.publish("6", rig.archive("6")); },
         "updates: feed failed: ", false},
        {"a feed that is not JSON", [](UpdaterRig& rig) { rig.server.serve("/feed.json", "<rss/>"); },
         "updates: feed malformed: not JSON"},
        {"a truncated feed",
         [](UpdaterRig& rig) {
             auto bytes = rig.archive("6");
             // Serving half of an otherwise valid feed cuts the JSON off, so it no longer parses.
             auto whole = rig.feed("6", rig.server.url("/Tonwell.zip"), bytes.size(), rig.signer.sign(bytes));
             rig.server.serve("/feed.json", whole.substr(0, whole.size() / 2));
         },
         "updates: feed malformed: not JSON"},
        {"a feed without a signature",
         [](UpdaterRig& rig) {
             // Every field is valid except the empty signature; the length of 100 never matters
             // because the feed is refused first.
             rig.server.serve("/feed.json", rig.feed("6", rig.server.url("/Tonwell.zip"), 100, ""));
         },
         "updates: feed malformed: \"version\", \"build\", \"url\" and \"signature\" must be non-empty "
         "strings"},
        {"no feed on the server", [](UpdaterRig&) {}, "updates: feed failed: "},
        {"a signed archive reaching out with \"..\"",
         [](UpdaterRig& rig) {
             // Signed with the test key, so only the archive checks can refuse it; the second name
             // climbs out of the bundle folder with "..".
             rig.publish("6", zipOf(rig.temp.path() / "scratch.zip",
                                    {{"Tonwell.app/Contents/Info.plist", infoPlist("6")},
                                     {"Tonwell.app/../escaped", "x"}}));
         },
         "updates: archive refused: path component \"..\" in Tonwell.app/../escaped"},
        {"a signed archive with an absolute path",
         [](UpdaterRig& rig) {
             // An absolute entry name under temp, which the loop checks was never created.
             auto target = (rig.temp.path() / "escaped").string();
             rig.publish("6", zipOf(rig.temp.path() / "scratch.zip", {{target, "x"}}));
         },
         "updates: archive refused: absolute path /"},
        {"a signed archive with a symbolic link",
         [](UpdaterRig& rig) {
             // Mode 0120777 marks the entry as a symbolic link, and its content "/" would be the
             // link's target.
             rig.publish("6", zipOf(rig.temp.path() / "scratch.zip",
                                    {{"Tonwell.app/Contents/Info.plist", infoPlist("6")},
                                     {"Tonwell.app/Contents/Resources", "/", 0120777}}));
         },
         "updates: archive refused: symbolic link Tonwell.app/Contents/Resources"},
        {"a signed archive of an older build than the feed says",
         [](UpdaterRig& rig) { rig.publish("6", rig.archive("4")); },
         "updates: archive refused: it holds another build than 6"},
        {"a signed archive that is no zip", [](UpdaterRig& rig) { rig.publish("6", std::string(2000, 'z')); },
         "updates: archive refused: not a zip archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the plain-http feed case replaces the server's https address.
        std::optional<std::string> feed;
        if (c.plainFeed)
            feed = "http://127.0.0.1:1/feed.json";
        UpdaterRig rig(c.trustServer, feed);
        c.arrange(rig);
        EXPECT_EQ(rig.check(), Outcome::failed);
        ASSERT_EQ(rig.lines.size(), 1u);
        // rfind at position 0 tests that the single line begins with the case's prefix; the rest
        // may vary, such as a transport error text.
        EXPECT_EQ(rig.lines[0].rfind(c.linePrefix, 0), 0u) << rig.lines[0];
        EXPECT_EQ(rig.marker(), "old");
        EXPECT_EQ(rig.runningBuild(), "5");
        EXPECT_EQ(rig.besideBundle(), std::vector<std::string>{"Tonwell.app"});
        // Nothing escaped the bundle folder, and no downloaded archive is left in the private
        // folder.
        EXPECT_FALSE(fs::exists(rig.temp.path() / "escaped"));
        EXPECT_FALSE(fs::exists(rig.privateFolder / "update.zip"));
    }
}

// Started, the updater checks at once; with automatic downloads on (kept by the framework across
// updaters) it installs without asking.
TEST(HostSoftwareUpdater, AutomaticDownloadsInstallWhatTheBackgroundCheckFinds) {
    UpdaterRig rig;
    // The setting made on one updater is read back from a second one made by the same framework,
    // and that second one is dropped before the check.
    rig.updater->setAutomaticallyDownloadsUpdates(true);
    auto again = rig.framework->makeUpdater(*rig.bundle, *rig.bundle, *rig.driver);
    EXPECT_TRUE(again->automaticallyDownloadsUpdates());
    again.reset();

    rig.publish("6", rig.archive("6"));
    // start() checks at once. With automatic downloads on there is no offer and no progress, and
    // the outcome shows behind the front window.
    EXPECT_EQ(rig.updater->start(), std::nullopt);
    EXPECT_EQ(rig.updater->feedURL(), rig.server.url("/feed.json"));
    EXPECT_EQ(rig.nextOutcome(), Outcome::installed);
    EXPECT_TRUE(rig.offers().empty());
    EXPECT_TRUE(rig.progress().empty());
    EXPECT_FALSE(rig.outcomes().back().inFront);
    EXPECT_EQ(rig.marker(), "new");
}

} // namespace
} // namespace tw::host::test
