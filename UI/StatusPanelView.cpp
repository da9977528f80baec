/*
 * Fills the status panel for a PanelModel: a header whose more button pops a menu, then the
 * device, music-quality, media-key and app-volume sections between separators, then a footer of
 * menu rows that call the model's actions. The view listens for the model's generation changes and
 * shows the update row only while the model holds an updater. The more menu is built afresh at
 * each press from the current state of the login item and updater.
 */
#include "UI/StatusPanelView.h"

#include "Core/LoginItem.h"
#include "Services/Services.h"
#include "UI/ActionItem.h"
#include "UI/AppVolumeSection.h"
#include "UI/DevicesSection.h"
#include "UI/MediaKeysRow.h"
#include "UI/MusicQualityRow.h"
#include "UI/PanelMenu.h"
#include "UI/PanelModel.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDMenuRow.h"

#include <QLayout>
#include <QMenu>

namespace tw {

StatusPanelView::StatusPanelView(PanelModel& model, QWidget* parent)
    : VDPanel(panelWidth, {}, parent), model_(model),
      more_(new VDIconButton(GlyphName::dots, "More options", 24, [this] { moreMenu(); })),
      devices_(new DevicesSection(model)), musicQuality_(new MusicQualityRow(model)),
      mediaKeys_(new MediaKeysRow(model)), appVolume_(new AppVolumeSection(model)) {
    setProperty(VDAppKey, QVariant::fromValue(int(VDApp::tonwell)));
    add(new VDPanelHeader(VDApp::tonwell, more_));
    add(devices_);
    add(new VDPanelSeparator);
    add(musicQuality_);
    add(mediaKeys_);
    add(new VDPanelSeparator);
    add(appVolume_);
    add(new VDPanelSeparator);

    PanelModel* m = &model_;
    footer_ = {
        new VDMenuRow(GlyphName::gear, "Settings…", QString("⌘,"), [m] { m->openSettings(); }),
        new VDMenuRow(GlyphName::spark, "Welcome Guide…", std::nullopt, [m] { m->openGuide(); }),
        new VDMenuRow(GlyphName::info, "About Tonwell", std::nullopt,
                      [m] {
                          // The panel closes before the About window is asked for.
                          m->close();
                          m->showAbout();
                      }),
        updates_ = new VDMenuRow(GlyphName::download, "Check for Updates…", std::nullopt,
                                 [m] {
                                     m->close();
                                     // The updater can be reset after the panel opened, so it is
                                     // checked at the press.
                                     if (m->updater)
                                         m->updater->checkForUpdates();
                                 }),
        new VDMenuRow(GlyphName::flag, "Report a Problem…", std::nullopt,
                      [m] {
                          m->close();
                          m->showReport();
                      }),
        // Quits at once, without closing the panel first.
        new VDMenuRow(GlyphName::power, "Quit Tonwell", QString("⌘Q"), [m] { m->quit(); }),
    };
    for (VDMenuRow* row : footer_)
        add(row);

    // Runs at each generation bump and once now, so the update row is right from the first show.
    connect(&model_, &PanelModel::generationChanged, this, &StatusPanelView::refresh);
    refresh();
}

QSize StatusPanelView::sizeHint() const {
    const QSize hint = VDPanel::sizeHint();
    // Without a height-for-width layout the base hint stands; otherwise the height grows to what
    // wrapped rows need at the fixed panel width, never below the base hint.
    if (!layout() || !layout()->hasHeightForWidth())
        return hint;
    return QSize(hint.width(), std::max(hint.height(), layout()->totalHeightForWidth(qRound(panelWidth))));
}

QList<VDMenuRow*> StatusPanelView::footer() const {
    QList<VDMenuRow*> shown;
    // Hidden rows, such as the update row without an updater, are left out.
    for (VDMenuRow* row : footer_)
        if (!row->isHidden())
            shown << row;
    return shown;
}

void StatusPanelView::refresh() {
    updates_->setVisible(model_.updater.has_value());
}

void StatusPanelView::fillMoreMenu(QMenu& menu) {
    LoginItemService& loginItem = model_.s.machine.loginItem;
    // Enabled shows as checked, waiting for approval as partly checked, anything else unchecked.
    const Qt::CheckState loginState = LoginItem::isEnabled(loginItem)       ? Qt::Checked
                                      : LoginItem::needsApproval(loginItem) ? Qt::PartiallyChecked
                                                                            : Qt::Unchecked;
    menu.addAction(new ActionItem(
        "Start at Login", loginState, true, QString(),
        [&loginItem] {
            // Read afresh: an item waiting for approval is turned off, not on.
            const bool on = LoginItem::isEnabled(loginItem) || LoginItem::needsApproval(loginItem);
            LoginItem::set(loginItem, !on);
        },
        &menu));
    // The automatic-install item appears only if an updater exists when the menu is built.
    if (model_.updater) {
        const bool automatic = model_.updater->automaticallyDownloadsUpdates();
        menu.addAction(new ActionItem(
            "Install Updates Automatically", automatic ? Qt::Checked : Qt::Unchecked, true, QString(),
            [m = &model_] {
                // Toggles from the live setting, not the one read when the menu was built.
                if (m->updater)
                    m->updater->setInstallsAutomatically(!m->updater->automaticallyDownloadsUpdates());
            },
            &menu));
    }
    menu.addSeparator();
    auto* hide = new ActionItem(
        "Hide This Menu Item", Qt::Unchecked, true, QString(), [m = &model_] { m->hideIcon(); }, &menu);
    hide->setToolTip(plainToolTip("Open Tonwell again from Applications to bring it back."));
    menu.addAction(hide);
}

void StatusPanelView::moreMenu() {
    // A new menu at each press, so its checks show the current state.
    QMenu* menu = PanelMenu::make();
    fillMoreMenu(*menu);
    PanelMenu::popUpAtMouse(menu);
}

} // namespace tw
