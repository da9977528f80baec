#pragma once

#include "Verdel/DotFieldLayout.h"
#include "Verdel/VDApp.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace tw {

class Cancellable;
class Dispatch;
class DotField;
class KitWrappedText;
class Mark;
class VDButton;
class VDLabel;

// The guide's full-colour screen: the identity's loud colour with a seeded dot field, the mark at the
// top left, an optional counter at the top right, a column of copy and buttons on the right and a hero
// word running off the bottom-left corner. Measures scale with the screen, never below their size at
// 560 x 388. Shown for the first time it appears: the field and the word fade in, the mark grows from
// 92 % and the word rises by 24 scaled points, as one spring (an ease-out of 0.2 s when motion is
// reduced), timed by the dispatch clock.
class VDLoudScreen : public QWidget {
    Q_OBJECT
public:
    struct Secondary {
        QString title;
        std::function<void()> action;
    };

    // The measures a size gives.
    struct Measures {
        double scale;
        double column;
        double heroSize;
        double markSize;
        std::vector<DotFieldZone> calm;
    };
    static Measures measures(QSizeF size);

    static constexpr double springResponse = 0.5;
    static constexpr double springDamping = 0.8;
    static constexpr double reducedDuration = 0.2;
    // The appear animation's progress `seconds` after it began: a spring that may overshoot 1, or the
    // ease-out when motion is reduced.
    static double progressAt(double seconds, bool reduceMotion);
    // When the spring has settled within a thousandth of its end.
    static double springDuration();

    VDLoudScreen(VDApp app, std::optional<QString> counter, const QString& copy, const QString& button,
                 bool arrow, const QString& hero, std::uint32_t seed, std::optional<Secondary> secondary,
                 std::function<void()> action, Dispatch& dispatch, QWidget* parent = nullptr);
    ~VDLoudScreen() override;

    VDApp app() const { return app_; }
    bool appeared() const { return appeared_; }
    // 0 before the screen appears, 1 once its animation has ended; in between the animation's value.
    double appearProgress() const { return progress_; }

    // What the screen shows now, in its own coordinates.
    double dotFieldOpacity() const;
    double markScale() const;
    double heroOpacity() const;
    // The hero's offset from its frame's bottom-left corner to the start of its baseline.
    QPointF heroOffset() const;
    QFont heroFont() const;
    QString hero() const { return hero_; }

    // Sets `appeared`, animated: what showing the screen does.
    void appear();

    QSize sizeHint() const override { return {560, 388}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class HeroWord;

    void relayout();
    void applyProgress();
    void tick();

    VDApp app_;
    QString hero_;
    std::uint32_t seed_;
    Dispatch& dispatch_;
    DotField* dots_ = nullptr;
    VDLabel* counter_ = nullptr;
    Mark* mark_ = nullptr;
    KitWrappedText* copy_ = nullptr;
    VDButton* primary_ = nullptr;
    QAbstractButton* secondary_ = nullptr;
    HeroWord* heroWord_ = nullptr;

    bool appeared_ = false;
    double progress_ = 0;
    double start_ = 0;
    bool reduceMotion_ = false;
    std::shared_ptr<Cancellable> ticks_;
};

} // namespace tw
