/*
 * Records every accessibility event Qt sends while one ScreenReader is alive, through a static
 * update handler that reaches the instance only by the file-scope pointer. The constructor claims
 * that pointer, saves the handler it replaces and switches the platform's accessibility on. The
 * destructor undoes all three in reverse order.
 */
#include "tests/ui/ScreenReader.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace tw::test {

namespace {

// The one instance hear() appends to; the constructor asserts it is empty, so two readers must
// never overlap.
ScreenReader* listening = nullptr;

QPlatformAccessibility* platformAccessibility() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

ScreenReader::ScreenReader() {
    Q_ASSERT(!listening);
    listening = this;
    // Set before the handler goes in, so the first event already has an instance to land in.
    previous_ = QAccessible::installUpdateHandler(&ScreenReader::hear);
    if (QPlatformAccessibility* platform = platformAccessibility())
        platform->setActive(true);
}

ScreenReader::~ScreenReader() {
    if (QPlatformAccessibility* platform = platformAccessibility())
        platform->setActive(false);
    // Puts back the handler saved in the constructor before the pointer is cleared.
    QAccessible::installUpdateHandler(previous_);
    listening = nullptr;
}

void ScreenReader::hear(QAccessibleEvent* event) {
    if (!listening)
        return;
    Heard heard{event->type(), QAccessible::NoRole, QString(), event->object()};
    if (QAccessibleInterface* element = event->accessibleInterface()) {
        heard.role = element->role();
        heard.name = element->text(QAccessible::Name);
        // An element with no QObject of its own is recorded under its parent's object, so
        // namesChanged can filter by the widget.
        if (!heard.object && element->parent())
            heard.object = element->parent()->object();
    }
    listening->heard_.append(heard);
}

std::vector<std::string> ScreenReader::namesChanged(const QObject* object) const {
    std::vector<std::string> names;
    for (const Heard& heard : heard_)
        if (heard.type == QAccessible::NameChanged && (!object || heard.object == object))
            names.push_back(heard.name.toStdString());
    return names;
}

} // namespace tw::test
