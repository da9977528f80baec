#pragma once

#include "UI/KeyedRows.h"
#include "UI/PanelRow.h"

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

class KitText;
class PanelModel;
class VDDisc;
class VDIconButton;
class VDSlider;

// An app's icon, 20 points square, or the kit's small "apps" disc while it has none that can be read.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    explicit AppIconView(QWidget* parent = nullptr);

    // Loads the icon at `path` (kept while the path stays the same); none, or a file that is no image,
    // shows the disc.
    void setIconPath(const std::optional<std::filesystem::path>& path);
    bool showsImage() const { return !image_.isNull(); }
    VDDisc* disc() const { return disc_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::filesystem::path> path_;
    QImage image_;
    VDDisc* disc_;
};

// One app's volume: its icon and name (ink while it plays), a slider, the volume in percent ("Off" while
// muted) and a mute button. Named "app:<bundle identifier>". The value last chosen with the slider stays
// the row's own for as long as the row lives, and the slider shows it rather than the saved gain.
class AppVolumeRow : public QWidget {
    Q_OBJECT
public:
    AppVolumeRow(PanelModel& model, const QString& app, QWidget* parent = nullptr);

    static constexpr int rowHeight = 34;
    // A value above this is kept as 1.0: the app unchanged.
    static constexpr double snapAbove = 0.97;

    // The value a slider movement to `value` keeps.
    static double kept(double value);
    // The percent shown for a saved gain, rounded half away from zero from the shortest decimal that
    // reads back as that gain: one rule for a dragged slider and for a row built from the settings.
    static int percent(float gain);

    const QString& app() const { return app_; }
    // The value last chosen with this row's slider; none until it moved.
    std::optional<double> gain() const { return gain_; }
    // Reads the saved volume, the display name, the icon and whether the app plays now.
    void refresh();

    AppIconView* icon() const { return icon_; }
    KitText* nameText() const { return name_; }
    VDSlider* slider() const { return slider_; }
    KitText* percentText() const { return percent_; }
    VDIconButton* muteButton() const { return mute_; }

private:
    void write(double value);
    void toggleMute();

    PanelModel& model_;
    QString app_;
    std::string id_;
    std::optional<double> gain_;
    AppIconView* icon_;
    KitText* name_;
    VDSlider* slider_;
    KitText* percent_;
    VDIconButton* mute_;
};

// The panel's last section: its caption, the feature's problem with the way out of it, and one row per
// app that plays, played recently or has a saved volume, kept by bundle identifier across redraws.
class AppVolumeSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* audioCapturePrivacyURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture";

    explicit AppVolumeSection(PanelModel& model, QWidget* parent = nullptr);

    // Reads the controller's apps and problem anew.
    void refresh();

    const KeyedRows<AppVolumeRow>& rows() const { return rows_; }
    AppVolumeRow* row(const QString& app) const { return rows_.row(app); }
    // The two forms of the problem row; at most one shows.
    PanelRow* permissionRow() const { return permission_; }
    PanelRow* failedRow() const { return failed_; }
    // "Apps appear here when they play sound.", shown while no app is listed.
    QWidget* emptyNote() const { return empty_; }

private:
    PanelModel& model_;
    PanelRow* permission_;
    PanelRow* failed_;
    QWidget* empty_;
    KeyedRows<AppVolumeRow> rows_;
};

} // namespace tw
