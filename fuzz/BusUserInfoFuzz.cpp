// The user info of distributed notifications, as another process of the same user can send it on the
// session bus: the bytes choose a tree of D-Bus values, which this process sends to its own centre. A
// tree of the wire form's types, well within the caps, arrives as the property-list value it stands for;
// a tree holding any other type never arrives; nothing arrives changed. Runs on a session bus
// (dbus-run-session).

#include "FuzzCheck.h"
#include "Platform/Host/DBusDistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <optional>

using namespace tw;
using namespace tw::host;

namespace {

using Center = DBusDistributedNotificationCenter;

// One generated value: what is sent, and what should arrive.
struct Generated {
    QVariant wire;
    std::optional<PlistValue> expected; // none when the tree holds a type outside the wire form
    int depth = 0;                      // of the deepest value below it
    int values = 0;                     // what the caps count: each value, each string or data, each key
    std::size_t bytes = 0;              // of strings, data and keys
};

class Generator {
public:
    explicit Generator(FuzzedDataProvider& input) : in_(input) {}

    // A dictionary, as the user info itself is.
    Generated dictionary(int depth) {
        QDBusArgument arg;
        arg.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
        PlistDictionary expected;
        Generated out;
        bool foreign = false;
        const int count = depth < maxDepth ? in_.ConsumeIntegralInRange(0, 6) : 0;
        for (int i = 0; i < count && budget_ > 0; ++i) {
            auto key = string();
            auto item = value(depth + 1);
            arg.beginMapEntry();
            arg << key << QDBusVariant(item.wire);
            arg.endMapEntry();
            foreign = foreign || !item.expected;
            if (item.expected)
                expected.insert_or_assign(key.toStdString(), std::move(*item.expected));
            add(out, item);
            out.values += 1;
            out.bytes += static_cast<std::size_t>(key.toUtf8().size());
        }
        arg.endMap();
        out.wire = QVariant::fromValue(arg);
        if (!foreign)
            out.expected = PlistValue(std::move(expected));
        out.values += 1;
        return out;
    }

private:
    static constexpr int maxDepth = 20;

    static void add(Generated& to, const Generated& item) {
        to.depth = std::max(to.depth, item.depth + 1);
        to.values += item.values;
        to.bytes += item.bytes;
    }

    // Valid UTF-8 without NUL, as the bus daemon lets strings through.
    QString string() {
        auto text = QString::fromUtf8(in_.ConsumeRandomLengthString(24));
        text.remove(QChar(u'\0'));
        return text;
    }

    Generated value(int depth) {
        --budget_;
        Generated out;
        out.values = 1;
        switch (in_.ConsumeIntegralInRange(0, depth < maxDepth ? 16 : 9)) {
        case 0: {
            bool b = in_.ConsumeBool();
            out.wire = b;
            out.expected = PlistValue(b);
            break;
        }
        case 1: {
            auto n = in_.ConsumeIntegral<std::int64_t>();
            out.wire = static_cast<qlonglong>(n);
            out.expected = PlistValue(n);
            break;
        }
        case 2: {
            auto d = in_.ConsumeFloatingPoint<double>();
            if (in_.ConsumeBool())
                d = std::numeric_limits<double>::quiet_NaN();
            out.wire = d;
            out.expected = PlistValue(d);
            break;
        }
        case 3: {
            auto text = string();
            out.wire = text;
            out.expected = PlistValue(text.toStdString());
            out.values += 1;
            out.bytes = static_cast<std::size_t>(text.toUtf8().size());
            break;
        }
        case 4: {
            auto bytes = in_.ConsumeRandomLengthString(32);
            out.wire = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
            out.expected = PlistValue(PlistData(bytes.begin(), bytes.end()));
            out.values += 1;
            out.bytes = bytes.size();
            break;
        }
        case 5: {
            // A date: microseconds since 1970, any of them.
            auto micros = in_.ConsumeIntegral<std::int64_t>();
            QDBusArgument arg;
            arg.beginStructure();
            arg << static_cast<qlonglong>(micros);
            arg.endStructure();
            out.wire = QVariant::fromValue(arg);
            // Only a date the system clock can hold arrives.
            using namespace std::chrono;
            constexpr auto limit = duration_cast<microseconds>(system_clock::duration::max()).count();
            if (micros >= -limit && micros <= limit)
                out.expected = PlistValue(PlistDate{
                    system_clock::time_point(duration_cast<system_clock::duration>(microseconds(micros)))});
            break;
        }
        // Types outside the wire form.
        case 6:
            out.wire = QVariant::fromValue(static_cast<uint>(in_.ConsumeIntegral<std::uint32_t>()));
            break;
        case 7:
            out.wire = QVariant::fromValue(in_.ConsumeIntegral<std::uint8_t>());
            break;
        case 8:
            out.wire = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/marbleford/tonwell")));
            break;
        case 9:
            out.wire = QStringList{string(), string()};
            break;
        case 10: {
            // A variant directly in a variant.
            auto inner = value(depth + 1);
            out.wire = QVariant::fromValue(QDBusVariant(inner.wire));
            add(out, inner);
            break;
        }
        case 11: {
            // A structure of another shape.
            QDBusArgument arg;
            arg.beginStructure();
            arg << static_cast<qlonglong>(in_.ConsumeIntegral<std::int64_t>()) << string();
            arg.endStructure();
            out.wire = QVariant::fromValue(arg);
            break;
        }
        case 12: {
            // A dictionary with keys of another type.
            QDBusArgument arg;
            arg.beginMap(QMetaType::fromType<int>(), QMetaType::fromType<QDBusVariant>());
            arg.beginMapEntry();
            arg << in_.ConsumeIntegral<int>() << QDBusVariant(QVariant(true));
            arg.endMapEntry();
            arg.endMap();
            out.wire = QVariant::fromValue(arg);
            break;
        }
        case 13:
        case 14: {
            // An array of variants.
            QDBusArgument arg;
            arg.beginArray(QMetaType::fromType<QDBusVariant>());
            PlistArray expected;
            bool foreign = false;
            const int count = in_.ConsumeIntegralInRange(0, 6);
            for (int i = 0; i < count && budget_ > 0; ++i) {
                auto item = value(depth + 1);
                arg << QDBusVariant(item.wire);
                foreign = foreign || !item.expected;
                if (item.expected)
                    expected.push_back(std::move(*item.expected));
                add(out, item);
            }
            arg.endArray();
            out.wire = QVariant::fromValue(arg);
            if (!foreign)
                out.expected = PlistValue(std::move(expected));
            break;
        }
        default:
            return dictionary(depth);
        }
        return out;
    }

    FuzzedDataProvider& in_;
    int budget_ = 1500; // values generated at most, a little beyond the cap
};

struct Rig {
    Rig() {
        static int argc = 1;
        static char name[] = "bus_user_info";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        bus = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
        if (!bus->isConnected()) {
            std::fprintf(stderr, "bus_user_info: no session bus; run it under dbus-run-session\n");
            std::abort();
        }
        center = std::make_unique<Center>(*bus, [](const std::string& error) {
            std::fprintf(stderr, "bus_user_info: %s\n", error.c_str());
        });
        fuzzed = center->observe("fuzzed", [this](const DistributedNotification& n) { arrived = n; });
        sentinel = center->observe("sentinel", [this](const DistributedNotification&) { ++sentinels; });
    }

    // Sends `userInfo` as the fourth argument of a notification, then a sentinel after it; returns what
    // arrived once the sentinel has (signals of one sender arrive in order).
    std::optional<DistributedNotification> roundTrip(const QVariant& userInfo, bool* sent) {
        arrived.reset();
        auto message = QDBusMessage::createSignal(Center::path, Center::interface, Center::member);
        message << QStringLiteral("fuzzed") << false << QString() << userInfo;
        *sent = bus->send(message);
        auto mark = QDBusMessage::createSignal(Center::path, Center::interface, Center::member);
        mark << QStringLiteral("sentinel") << false << QString() << QVariant::fromValue(QVariantMap());
        const int expected = sentinels + 1;
        TW_FUZZ_CHECK(bus->send(mark));
        QElapsedTimer waited;
        waited.start();
        while (sentinels < expected) {
            TW_FUZZ_CHECK(waited.elapsed() < 20'000);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        return arrived;
    }

    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<Center> center;
    ObserverTokenPtr fuzzed, sentinel;
    std::optional<DistributedNotification> arrived;
    int sentinels = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig* rig = new Rig; // lives as long as the process: the bus connection is not torn down
    FuzzedDataProvider input(data, size);
    Generator generator(input);
    auto tree = generator.dictionary(0);
    bool sent = false;
    auto arrived = rig->roundTrip(tree.wire, &sent);
    if (!sent)
        return 0;
    if (!tree.expected) {
        TW_FUZZ_CHECK(!arrived);
        return 0;
    }
    const bool withinCaps =
        tree.depth <= Center::maxDepth && tree.values <= Center::maxValues && tree.bytes <= Center::maxBytes;
    if (withinCaps)
        TW_FUZZ_CHECK(arrived);
    if (arrived)
        TW_FUZZ_CHECK(fuzz::sameValue(PlistValue(arrived->userInfo), *tree.expected));
    return 0;
}
