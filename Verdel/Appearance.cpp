/*
 * Decides the process's appearance and reduce-motion flag, and lets a widget override the
 * appearance for everything inside it. Each Appearance reads its environment once at construction.
 * resolve() then combines the setting, the environment and, for the appearance only, the
 * application palette, and emits changed() only when the result differs. The shared instance
 * filters application events to catch palette changes, which is why it must be made after the
 * application object exists. Per-widget appearances are kept in a dynamic property that of() looks
 * up through the ancestors.
 */
#include "Verdel/Appearance.h"

#include "Verdel/InheritedProperty.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace tw {

namespace {

constexpr char appearanceProperty[] = "vdAppearance";

std::optional<bool> parseFlag(const QString& raw) {
    // Case and surrounding spaces are ignored, so " Yes " reads as true; any other text gives none
    // and leaves the choice to the next source.
    const QString value = raw.trimmed().toLower();
    if (value == "1" || value == "true" || value == "yes")
        return true;
    if (value == "0" || value == "false" || value == "no")
        return false;
    return std::nullopt;
}

} // namespace

QString rawValue(AppearanceName name) {
    switch (name) {
    case AppearanceName::light:
        return QStringLiteral("light");
    case AppearanceName::dark:
        return QStringLiteral("dark");
    case AppearanceName::lightHighContrast:
        return QStringLiteral("lightHighContrast");
    case AppearanceName::darkHighContrast:
        return QStringLiteral("darkHighContrast");
    }
    return QStringLiteral("light");
}

std::optional<AppearanceName> appearanceName(const QString& raw) {
    // Matching is exact and case-sensitive, so "Dark" gives none; only the constructor trims
    // before calling this.
    for (auto name : {AppearanceName::light, AppearanceName::dark, AppearanceName::lightHighContrast,
                      AppearanceName::darkHighContrast})
        if (rawValue(name) == raw)
            return name;
    return std::nullopt;
}

bool isDark(AppearanceName name) {
    return name == AppearanceName::dark || name == AppearanceName::darkHighContrast;
}

Appearance::Environment Appearance::Environment::fromProcess() {
    return {qEnvironmentVariable("TW_APPEARANCE"), qEnvironmentVariable("TW_REDUCE_MOTION")};
}

Appearance::Appearance(Environment environment, QObject* parent)
    : QObject(parent), environmentAppearance_(appearanceName(environment.appearance.trimmed())),
      environmentReduceMotion_(parseFlag(environment.reduceMotion)) {
    // Without an application object no filter is installed, so this instance never sees palette
    // changes and changes only through its setters.
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
    resolve();
}

Appearance& Appearance::shared() {
    static Appearance* instance = new Appearance();
    return *instance;
}

void Appearance::setAppearanceSetting(std::optional<AppearanceName> setting) {
    appearanceSetting_ = setting;
    resolve();
}

void Appearance::setReduceMotionSetting(std::optional<bool> setting) {
    reduceMotionSetting_ = setting;
    resolve();
}

// Example: a window colour of lightness 0.3 gives dark, and exactly 0.5 gives light; the palette
// never yields a high-contrast name.
AppearanceName Appearance::fromPalette(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5 ? AppearanceName::dark
                                                                                : AppearanceName::light;
}

AppearanceName Appearance::of(const QWidget* widget) {
    const QVariant value = inheritedProperty(widget, appearanceProperty);
    if (!value.isValid())
        return shared().name();
    // A value the kit does not know draws light, like an appearance that matches none of the four.
    return appearanceName(value.toString()).value_or(AppearanceName::light);
}

void Appearance::set(QWidget* widget, std::optional<AppearanceName> name) {
    // An invalid QVariant removes the property, so of() falls through to an ancestor's value or to
    // the shared appearance.
    widget->setProperty(appearanceProperty, name ? QVariant(rawValue(*name)) : QVariant());
    widget->update();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        resolve();
    return QObject::eventFilter(watched, event);
}

void Appearance::resolve() {
    AppearanceName name = AppearanceName::light;
    if (appearanceSetting_)
        name = *appearanceSetting_;
    else if (environmentAppearance_)
        name = *environmentAppearance_;
    else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        name = fromPalette(QGuiApplication::palette());
    // Example: with no setting and TW_REDUCE_MOTION "yes" this is true; a setting of false
    // overrides the environment.
    const bool reduceMotion = reduceMotionSetting_.value_or(environmentReduceMotion_.value_or(false));
    // An unchanged result emits nothing, so repeated setters or palette events cause no redraws.
    if (name == name_ && reduceMotion == reduceMotion_)
        return;
    name_ = name;
    reduceMotion_ = reduceMotion;
    emit changed();
}

} // namespace tw
