#include "ProgramHarness.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <fstream>
#include <plist/plist.h>
#include <sstream>
#include <sys/types.h>

namespace tw::programs {

namespace {

const char* const notificationPath = "/com/marbleford/tonwell/notifications";
const char* const notificationInterface = "com.marbleford.tonwell.DistributedNotification";

// Lines any run may print that say nothing about our programs.
const std::vector<std::string> allowedStandardError = {
    "Failed to set fd limit", // the private bus daemon, when run without the right to raise it
};

// The file's values through libplist's own reading, not the programs' codec.
PlistValue fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        // This libplist keeps every integer as 64 unsigned bits; negative ones come back as such.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return static_cast<std::int64_t>(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string s = text ? text : "";
        free(text);
        return s;
    }
    case PLIST_ARRAY: {
        PlistArray out;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            out.push_back(fromNode(plist_array_get_item(node, i)));
        return out;
    }
    case PLIST_DICT: {
        PlistDictionary out;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            out[key] = fromNode(value);
            free(key);
        }
        free(it);
        return out;
    }
    default:
        return std::string("<other>");
    }
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

bool contains(const std::vector<std::string>& patterns, const std::string& line) {
    for (const auto& p : patterns)
        if (line.find(p) != std::string::npos)
            return true;
    return false;
}

} // namespace

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

Home::Home() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(config());
    std::filesystem::create_directories(dir.path() / "run");
    std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
}

PlistDictionary Home::settings() const {
    std::ifstream in(settingsFile(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    if (!bytes.empty())
        plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    auto value = fromNode(root);
    plist_free(root);
    auto dict = value.asDictionary();
    return dict ? *dict : PlistDictionary{};
}

void Home::saveDevices(const std::string& json) const {
    std::filesystem::create_directories(settingsFile().parent_path());
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "devices", plist_new_data(json.data(), json.size()));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::ofstream(settingsFile(), std::ios::binary).write(xml, length);
    free(xml);
    plist_free(root);
}

std::string Home::log() const {
    std::ifstream in(logFile());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path Program::agentPath() {
    return std::filesystem::path(TW_BINARY_DIR) / "Tonwell.app/Contents/MacOS/Tonwell";
}

std::filesystem::path Program::worldCommandPath() {
    return std::filesystem::path(TW_BINARY_DIR) / "tonwell-world";
}

Program::Program(const Home& home, std::filesystem::path executable, QStringList arguments)
    : home_(home), executable_(std::move(executable)), arguments_(std::move(arguments)) {}

Program::~Program() {
    if (running()) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void Program::start() {
    process_ = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home_.home().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home_.config().string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home_.dir.path() / "run").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process_->setProcessEnvironment(env);
    process_->start(QString::fromStdString(executable_.string()), arguments_);
    process_->waitForStarted(5000);
}

void Program::collect() {
    if (!process_)
        return;
    out_ += process_->readAllStandardOutput().toStdString();
    err_ += process_->readAllStandardError().toStdString();
}

bool Program::running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

bool Program::startAndWaitForName(const std::string& busName) {
    start();
    auto bus = QDBusConnection::sessionBus();
    bool owned = runUntil([&] {
        collect();
        return !running() || bus.interface()->isServiceRegistered(QString::fromStdString(busName)).value();
    });
    return owned && running();
}

std::optional<int> Program::run(std::chrono::milliseconds timeout) {
    start();
    bool ended = runUntil(
        [&] {
            collect();
            return !running();
        },
        timeout);
    collect();
    if (!ended || process_->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_->exitCode();
}

std::optional<int> Program::stop(int signal) {
    if (!running())
        return std::nullopt;
    ::kill(pid_t(process_->processId()), signal);
    bool ended = runUntil([&] {
        collect();
        return !running();
    });
    collect();
    if (!ended || process_->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_->exitCode();
}

std::vector<std::string> unexpectedLines(const Home& home, const std::vector<const Program*>& programs,
                                         const Expected& expected) {
    std::vector<std::string> out;
    for (const auto& line : lines(home.log()))
        if (line.find(" ERROR ") != std::string::npos && !contains(expected.logErrors, line))
            out.push_back("log: " + line);
    for (const auto* p : programs)
        for (const auto& line : lines(p->standardError()))
            if (!contains(allowedStandardError, line) && !contains(expected.standardError, line))
                out.push_back("stderr: " + line);
    return out;
}

std::string everything(const Home& home, const std::vector<const Program*>& programs) {
    std::string text = "--- log ---\n" + home.log();
    for (const auto* p : programs)
        text += "--- standard error ---\n" + p->standardError();
    return text;
}

SettingsPeer::SettingsPeer()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "settings-peer")) {
    bus_.connect(QString(), notificationPath, notificationInterface, "Notification", this,
                 SLOT(onSignal(QString, bool, QString, QVariantMap)));
}

SettingsPeer::~SettingsPeer() {
    QDBusConnection::disconnectFromBus("settings-peer");
}

void SettingsPeer::onSignal(const QString& name, bool, const QString&, const QVariantMap&) {
    if (name == "com.marbleford.tonwell.status")
        ++statusSignals_;
}

void SettingsPeer::send(const std::string& word, const PlistDictionary& userInfo) {
    QVariantMap info;
    for (const auto& [key, value] : userInfo) {
        if (auto b = value.asBool())
            info.insert(QString::fromStdString(key), *b);
        else if (auto s = value.asString())
            info.insert(QString::fromStdString(key), QString::fromStdString(*s));
        else if (auto i = value.asInteger())
            info.insert(QString::fromStdString(key), qlonglong(*i));
    }
    auto signal = QDBusMessage::createSignal(notificationPath, notificationInterface, "Notification");
    signal << QString("com.marbleford.tonwell.command") << true << QString::fromStdString(word) << info;
    bus_.send(signal);
}

int worldStep(const Home& home, const std::string& json) {
    Program command(home, Program::worldCommandPath(), {QString::fromStdString(json)});
    return command.run().value_or(-1);
}

} // namespace tw::programs
