#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QPalette;
class QWidget;

namespace tw {

// The four appearances the kit's colours resolve against.
enum class AppearanceName { light, dark, lightHighContrast, darkHighContrast };

// "light", "dark", "lightHighContrast", "darkHighContrast".
QString rawValue(AppearanceName name);
std::optional<AppearanceName> appearanceName(const QString& raw);
bool isDark(AppearanceName name);

// The appearance the kit draws in and whether motion is reduced. Qt has no colour-scheme API, so this
// follows, in order: the setting given to it, the environment (TW_APPEARANCE, TW_REDUCE_MOTION) and, for
// the appearance, the lightness of the application palette's window colour. Every change is announced
// through changed(), which kit views use to redraw.
class Appearance : public QObject {
    Q_OBJECT
public:
    struct Environment {
        QString appearance;   // TW_APPEARANCE
        QString reduceMotion; // TW_REDUCE_MOTION
        static Environment fromProcess();
    };

    explicit Appearance(Environment environment = Environment::fromProcess(), QObject* parent = nullptr);

    // The process's appearance, made on first use; first use it after the application object exists, so
    // that it can follow palette changes.
    static Appearance& shared();

    AppearanceName name() const { return name_; }
    bool dark() const { return isDark(name_); }
    bool reduceMotion() const { return reduceMotion_; }

    // A setting wins over the environment and the palette; none hands the choice back to them.
    void setAppearanceSetting(std::optional<AppearanceName> setting);
    void setReduceMotionSetting(std::optional<bool> setting);

    // Dark when the window colour's lightness is below one half.
    static AppearanceName fromPalette(const QPalette& palette);

    // The appearance a widget draws in: the nearest "vdAppearance" set on it or an ancestor (light when
    // that value is none of the four), otherwise the shared appearance.
    static AppearanceName of(const QWidget* widget);
    // Makes a widget and everything inside it draw in the given appearance (none: follow the process).
    static void set(QWidget* widget, std::optional<AppearanceName> name);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resolve();

    std::optional<AppearanceName> environmentAppearance_;
    std::optional<bool> environmentReduceMotion_;
    std::optional<AppearanceName> appearanceSetting_;
    std::optional<bool> reduceMotionSetting_;
    AppearanceName name_ = AppearanceName::light;
    bool reduceMotion_ = false;
};

} // namespace tw
