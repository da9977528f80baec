/*
 * Maps each identity to its raw string, display name and colour family through one table indexed
 * by the enum value. It stores the chosen identity on a widget as a string property, which vdApp
 * reads back.
 */
#include "Verdel/VDApp.h"

#include "Verdel/InheritedProperty.h"
#include "Verdel/KitImage.h"
#include "Verdel/MarkGeometry.h"

#include <QVariant>
#include <QWidget>

namespace tw {

namespace {

struct Identity {
    std::string_view raw;
    const char* name;
    const VDColor* accent;
    const VDColor* onAccent;
    const VDColor* loud;
    const VDColor* onLoud;
};

// Rows must follow the enum order, since every accessor indexes by value_. The colour pointers are
// constant addresses of VDKit's colours, which is why the accessors can hand out references.
constexpr std::array<Identity, 3> identities{{
    {"tonwell", "Tonwell", &VDKit::coral, &VDKit::onCoral, &VDKit::loudCoral, &VDKit::onLoudCoral},
    {"harborlift", "Harborlift", &VDKit::indigo, &VDKit::onIndigo, &VDKit::loudIndigo, &VDKit::onLoudIndigo},
    {"corvale", "Corvale", &VDKit::teal, &VDKit::onTeal, &VDKit::loudTeal, &VDKit::onLoudTeal},
}};

} // namespace

// A linear search over every case. An unknown or differently cased string, such as "Corvale",
// gives nullopt.
std::optional<VDApp> VDApp::fromRawValue(std::string_view raw) {
    for (Value value : allCases)
        if (identities[value].raw == raw)
            return VDApp(value);
    return std::nullopt;
}

std::string_view VDApp::rawValue() const {
    return identities[value_].raw;
}
QString VDApp::name() const {
    return QString::fromLatin1(identities[value_].name);
}
const VDColor& VDApp::accent() const {
    return *identities[value_].accent;
}
const VDColor& VDApp::onAccent() const {
    return *identities[value_].onAccent;
}
const VDColor& VDApp::loud() const {
    return *identities[value_].loud;
}
const VDColor& VDApp::onLoud() const {
    return *identities[value_].onLoud;
}

QPainterPath VDApp::markPath() const {
    return MarkGeometry::markPath(*this, CornerStyle::continuous);
}

QIcon VDApp::markImage(qreal size, const QColor& color, bool isTemplate) const {
    return KitImage::mark(*this, size, color, isTemplate);
}

VDApp vdApp(const QWidget* widget) {
    const QVariant value = inheritedProperty(widget, VDAppKey);
    if (!value.isValid())
        return VDApp::tonwell;
    // A property that is set but names no identity falls back to tonwell, just as an absent one
    // does.
    return VDApp::fromRawValue(value.toString().toStdString()).value_or(VDApp::tonwell);
}

void setVdApp(QWidget* widget, VDApp app) {
    widget->setProperty(VDAppKey,
                        QString::fromLatin1(app.rawValue().data(), qsizetype(app.rawValue().size())));
    widget->update();
}

} // namespace tw
