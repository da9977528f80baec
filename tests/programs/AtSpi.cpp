/*
 * Drives another process's user interface through the AT-SPI accessibility bus. The constructor
 * opens a private, uniquely named connection to the given bus address, and the destructor closes
 * it. application finds a process's root node by pid; children, window, find, all and dump walk
 * the tree from there, while role, name, description, text, value, has and extents read one node
 * each, and press and setValue act on it. Every call blocks for up to callTimeout milliseconds,
 * and a failed or timed-out call yields an empty value, false or nullopt instead of throwing.
 */
#include "AtSpi.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace tw::programs {

namespace {

const QString accessibleInterface = "org.a11y.atspi.Accessible";
const QString valueInterface = "org.a11y.atspi.Value";
const QString rootPath = "/org/a11y/atspi/accessible/root";
// Milliseconds per blocking call; a peer that never answers costs this much on every node visited.
constexpr int callTimeout = 5000;

// References on the accessibility bus, a(so): (connection, path) each.
std::vector<AtSpi::Node> references(const QDBusArgument& argument) {
    // Reads the whole a(so) array; each struct becomes one Node, in the order the bus sent them.
    std::vector<AtSpi::Node> out;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        out.push_back({service, path.path()});
    }
    argument.endArray();
    return out;
}

} // namespace

// The name includes this object's address, so two live clients get separate connections rather
// than sharing one by name.
AtSpi::AtSpi(const QString& busAddress)
    : bus_(QString()), connectionName_("atspi-client-" + QString::number(quintptr(this))) {
    bus_ = QDBusConnection::connectToBus(busAddress, connectionName_);
}

AtSpi::~AtSpi() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

// Returns nullopt when the bus is not connected, or no connection of that pid answers on the root
// path.
std::optional<AtSpi::Node> AtSpi::application(unsigned pid) {
    if (!bus_.isConnected())
        return std::nullopt;
    const QStringList names = bus_.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        // Only unique names (":1.42") are checked; well-known names would alias the same
        // connections.
        if (!name.startsWith(':'))
            continue;
        QDBusReply<uint> owner = bus_.interface()->servicePid(name);
        if (!owner.isValid() || owner.value() != pid)
            continue;
        Node root{name, rootPath};
        // The bridge registers its root once the application is up; before that the path is unknown.
        auto call = QDBusMessage::createMethodCall(name, rootPath, accessibleInterface, "GetRole");
        // A reply of any content proves the root exists; an error reply or timeout moves on to the
        // next name.
        if (bus_.call(call, QDBus::Block, callTimeout).type() == QDBusMessage::ReplyMessage)
            return root;
    }
    return std::nullopt;
}

std::vector<AtSpi::Node> AtSpi::children(const Node& node) {
    auto call = QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface, "GetChildren");
    auto reply = bus_.call(call, QDBus::Block, callTimeout);
    // An error reply or a missing argument both give no children.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return references(reply.arguments().first().value<QDBusArgument>());
}

// Looks only at the application's direct children and returns the first showing one whose name
// equals title exactly.
std::optional<AtSpi::Node> AtSpi::window(const Node& application, const QString& title) {
    for (const Node& child : children(application))
        if (name(child) == title && has(child, State::showing))
            return child;
    return std::nullopt;
}

QString AtSpi::role(const Node& node) {
    QDBusReply<QString> reply =
        bus_.call(QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface, "GetRoleName"),
                  QDBus::Block, callTimeout);
    // An empty string on failure, so a failed lookup never equals a real role.
    return reply.isValid() ? reply.value() : QString();
}

namespace {

// Properties.Get wraps the value in a variant; an invalid QVariant means the call failed, and
// toString on it gives an empty string.
QVariant property(QDBusConnection& bus, const AtSpi::Node& node, const QString& interface,
                  const QString& name) {
    auto call =
        QDBusMessage::createMethodCall(node.service, node.path, "org.freedesktop.DBus.Properties", "Get");
    call << interface << name;
    QDBusReply<QDBusVariant> reply = bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

} // namespace

QString AtSpi::name(const Node& node) {
    return property(bus_, node, accessibleInterface, "Name").toString();
}

QString AtSpi::description(const Node& node) {
    return property(bus_, node, accessibleInterface, "Description").toString();
}

QString AtSpi::text(const Node& node) {
    auto call = QDBusMessage::createMethodCall(node.service, node.path, "org.a11y.atspi.Text", "GetText");
    // Offsets 0 and -1 ask for the whole text.
    call << 0 << -1;
    QDBusReply<QString> reply = bus_.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value() : QString();
}

std::optional<double> AtSpi::value(const Node& node) {
    const QVariant current = property(bus_, node, valueInterface, "CurrentValue");
    if (!current.isValid())
        return std::nullopt;
    // nullopt only when the property could not be read; a readable non-number converts to 0.
    return current.toDouble();
}

bool AtSpi::setValue(const Node& node, double value) {
    auto call =
        QDBusMessage::createMethodCall(node.service, node.path, "org.freedesktop.DBus.Properties", "Set");
    // The value is wrapped in QDBusVariant so it goes out as a D-Bus variant, which Properties.Set
    // expects.
    call << valueInterface << QString("CurrentValue") << QVariant::fromValue(QDBusVariant(value));
    return bus_.call(call, QDBus::Block, callTimeout).type() == QDBusMessage::ReplyMessage;
}

bool AtSpi::has(const Node& node, State state) {
    auto reply =
        bus_.call(QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface, "GetState"),
                  QDBus::Block, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Two 32-bit words of state bits.
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    std::vector<uint> words;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint word = 0;
        argument >> word;
        words.push_back(word);
    }
    argument.endArray();
    const int bit = int(state);
    // Bit 35 is bit 3 of word 1; a bit past the words received reads as unset.
    return std::size_t(bit / 32) < words.size() && (words[bit / 32] >> (bit % 32)) & 1u;
}

QRect AtSpi::extents(const Node& node) {
    auto call =
        QDBusMessage::createMethodCall(node.service, node.path, "org.a11y.atspi.Component", "GetExtents");
    call << uint(0); // screen coordinates
    auto reply = bus_.call(call, QDBus::Block, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return {x, y, width, height};
}

// Returns false when the node offers neither action, or when DoAction fails or answers false.
bool AtSpi::press(const Node& node) {
    const QString actionInterface = "org.a11y.atspi.Action";
    auto reply =
        bus_.call(QDBusMessage::createMethodCall(node.service, node.path, actionInterface, "GetActions"),
                  QDBus::Block, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // (name, description, key binding) for each action, in order.
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    // "Press" where there is one: a checkable button offers "Toggle" first, which Qt carries out without
    // the click that a control's owner listens for.
    int press = -1, toggle = -1;
    argument.beginArray();
    for (int i = 0; !argument.atEnd(); ++i) {
        QString name, description, keys;
        argument.beginStructure();
        argument >> name >> description >> keys;
        argument.endStructure();
        if (press < 0 && name.compare("press", Qt::CaseInsensitive) == 0)
            press = i;
        if (toggle < 0 && name.compare("toggle", Qt::CaseInsensitive) == 0)
            toggle = i;
    }
    argument.endArray();
    // Press wins over Toggle even when Toggle is listed first.
    const int index = press >= 0 ? press : toggle;
    if (index < 0)
        return false;
    auto call = QDBusMessage::createMethodCall(node.service, node.path, actionInterface, "DoAction");
    // The action is chosen by its position in GetActions, so the index counts every action listed,
    // named or not.
    call << index;
    QDBusReply<bool> done = bus_.call(call, QDBus::Block, callTimeout);
    return done.isValid() && done.value();
}

// Depth-first, parent before children, returning the first match; with showingOnly a hidden node's
// whole subtree is skipped.
std::optional<AtSpi::Node> AtSpi::find(const Node& from, const QString& role, const QString& name,
                                       bool showingOnly) {
    for (const Node& child : children(from)) {
        if (showingOnly && !has(child, State::showing))
            continue;
        if (this->role(child) == role && this->name(child) == name)
            return child;
        if (auto found = find(child, role, name, showingOnly))
            return found;
    }
    return std::nullopt;
}

// Unlike find, always skips hidden subtrees; matches come parent first, then each child's matches
// in child order.
std::vector<AtSpi::Node> AtSpi::all(const Node& from, const QString& role) {
    std::vector<Node> out;
    for (const Node& child : children(from)) {
        if (!has(child, State::showing))
            continue;
        if (this->role(child) == role)
            out.push_back(child);
        for (const Node& below : all(child, role))
            out.push_back(below);
    }
    return out;
}

// The start node itself is not printed, only the showing nodes below it.
QString AtSpi::dump(const Node& from) {
    QString out;
    dump(from, 0, out);
    return out;
}

void AtSpi::dump(const Node& node, int depth, QString& out) {
    for (const Node& child : children(node)) {
        if (!has(child, State::showing))
            continue;
        // Two spaces per level: a checked button one level down prints as two spaces, its role,
        // its quoted name and " checked".
        out += QString(depth * 2, ' ') + role(child) + " \"" + name(child) + "\"";
        if (has(child, State::checked))
            out += " checked";
        if (!has(child, State::enabled))
            out += " disabled";
        out += "\n";
        dump(child, depth + 1, out);
    }
}

} // namespace tw::programs
