#pragma once

#include "Verdel/VDPanel.h"

class QMenu;

namespace tw {

class AppVolumeSection;
class DevicesSection;
class MediaKeysRow;
class MusicQualityRow;
class PanelModel;
class VDIconButton;
class VDMenuRow;

// The content of the status panel, 300 points wide: the header with its "More options" menu, the
// sections in order, and the footer rows. It keeps no state of its own: every generation step of the
// model redraws it, each section refreshing its own rows in place.
class StatusPanelView : public VDPanel {
    Q_OBJECT
public:
    static constexpr qreal panelWidth = 300;

    explicit StatusPanelView(PanelModel& model, QWidget* parent = nullptr);

    // The content's height follows the width it is given, since row details wrap.
    QSize sizeHint() const override;

    VDIconButton* moreButton() const { return more_; }
    DevicesSection* devices() const { return devices_; }
    MusicQualityRow* musicQuality() const { return musicQuality_; }
    MediaKeysRow* mediaKeys() const { return mediaKeys_; }
    AppVolumeSection* appVolume() const { return appVolume_; }
    // The footer rows shown, in order.
    QList<VDMenuRow*> footer() const;

    // "Start at Login", the updater's item while an updater exists, then "Hide This Menu Item".
    void fillMoreMenu(QMenu& menu);

private:
    void refresh();
    void moreMenu();

    PanelModel& model_;
    VDIconButton* more_;
    DevicesSection* devices_;
    MusicQualityRow* musicQuality_;
    MediaKeysRow* mediaKeys_;
    AppVolumeSection* appVolume_;
    QList<VDMenuRow*> footer_;
    VDMenuRow* updates_;
};

} // namespace tw
