/*
 * Builds the panel's volume-by-app section. AppVolumeSection re-reads the volume controller's
 * problem and app list on every model generation change. It shows the permission row, the failure
 * row or the empty note, and it keeps one AppVolumeRow per app id through KeyedRows. Each row
 * fills itself from the saved setting, the controller's live entry, the display name and the icon.
 * Its slider and mute button write through the controller and then refresh that row at once.
 * AppIconView draws the app's image when one loads and otherwise shows the kit's apps disc.
 */
#include "UI/AppVolumeSection.h"

#include "Services/Services.h"
#include "UI/PanelModel.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitText.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDSlider.h"

#include <QBoxLayout>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace tw {

namespace {

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Side, in points, of the square frame the image is drawn into, centred inside the wider widget.
constexpr int iconSide = 20;

} // namespace

AppIconView::AppIconView(QWidget* parent)
    : QWidget(parent), disc_(new VDDisc(GlyphName::apps, true, false, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Room for the small disc, which is wider than the 20-point icon frame it stands in.
    const int side = qCeil(disc_->diameter());
    setFixedSize(side, side);
    // The disc covers the whole widget, while the image frame drawn in paintEvent is smaller and
    // centred.
    disc_->setGeometry(rect());
    // Decoration: the row's name says which app it is.
    setAccessibleName(QString());
}

void AppIconView::setIconPath(const std::optional<std::filesystem::path>& path) {
    // The same path, or none followed by none, keeps the loaded image and skips both the reload
    // and the repaint.
    if (path == path_)
        return;
    path_ = path;
    // No path, or a file that fails to load, leaves a null image, and the disc shows exactly while
    // the image is null.
    image_ = path ? QImage(QString::fromStdString(path->string())) : QImage();
    disc_->setVisible(image_.isNull());
    update();
}

void AppIconView::paintEvent(QPaintEvent*) {
    // Without an image, the visible disc child draws itself and nothing is painted here.
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the frame, as a resizable image is.
    const QRectF frame(QPointF(width() - iconSide, height() - iconSide) / 2, QSizeF(iconSide, iconSide));
    painter.drawImage(frame, image_);
}

AppVolumeRow::AppVolumeRow(PanelModel& model, const QString& app, QWidget* parent)
    : QWidget(parent), model_(model), app_(app), id_(app.toStdString()), icon_(new AppIconView),
      name_(new KitText(QString(), VDType::small, VD::inkMuted)), slider_(new VDSlider(QString(), 1, 0, 1)),
      percent_(new KitText(QString(), VDType::caption, VD::inkMuted)),
      mute_(new VDIconButton(GlyphName::volume, QString(), 24, [this] { toggleMute(); })) {
    // Objects are found by this name, for example "app:" followed by the id.
    setObjectName("app:" + app);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);

    name_->setFixedWidth(72);
    percent_->setFixedWidth(40);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Every slider change writes at once, and write() snaps the value, saves it and refreshes this
    // row.
    connect(slider_, &VDSlider::valueChanged, this, &AppVolumeRow::write);

    // The icon's frame is 20 points and the disc that may stand in it 22: the disc reaches one point
    // past the frame on each side, so its slot takes one point of the margin and of the spacing.
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(7, 0, 8, 0);
    line->setSpacing(0);
    line->addWidget(icon_, 0, Qt::AlignVCenter);
    line->addSpacing(7);
    line->addWidget(name_, 0, Qt::AlignVCenter);
    line->addSpacing(8);
    line->addWidget(slider_, 1, Qt::AlignVCenter);
    line->addSpacing(8);
    line->addWidget(percent_, 0, Qt::AlignVCenter);
    line->addSpacing(8);
    line->addWidget(mute_, 0, Qt::AlignVCenter);
    // Fills the name, icon, slider and percent before the row is first shown.
    refresh();
}

double AppVolumeRow::kept(double value) {
    // The test is strict: 0.98 is kept as 1.0, while 0.97 stays 0.97.
    return value > snapAbove ? 1.0 : value;
}

int AppVolumeRow::percent(float gain) {
    // NaN and infinities show 0 %. Any other value is clamped to 0…1, so the integer part is a
    // single digit, 0 or 1.
    if (!std::isfinite(gain))
        return 0;
    gain = std::clamp(gain, 0.0f, 1.0f);
    // The shortest decimal that reads back as the saved Float: 0.005f is "0.005", shown as 1 %, while its
    // binary value, a hair below 0.005, would round to 0 %.
    char digits[64];
    // With fixed format and no precision, to_chars writes the shortest form that round-trips, and
    // 64 chars is ample for values in 0…1.
    const auto written = std::to_chars(digits, digits + sizeof digits, gain, std::chars_format::fixed);
    const std::string_view decimal(digits, std::size_t(written.ptr - digits));
    const std::size_t point = decimal.find('.');
    const std::string_view fraction = point == std::string_view::npos ? "" : decimal.substr(point + 1);
    // Gives 100 for a gain of 1 and 0 for anything below it.
    int shown = (decimal.front() - '0') * 100;
    // The first two fraction digits add tens and units of percent, and a missing digit counts as
    // 0: "0.5" gives 50.
    for (std::size_t i = 0; i < 2; ++i)
        shown += (i < fraction.size() ? fraction[i] - '0' : 0) * (i == 0 ? 10 : 1);
    // Only the third digit decides rounding: 0.125 gives 12 + 1 = 13, while 0.1249 stays 12.
    if (fraction.size() > 2 && fraction[2] >= '5')
        ++shown;
    return shown;
}

void AppVolumeRow::refresh() {
    AppVolumeController& controller = model_.s.volume;
    const Workspace& workspace = model_.s.machine.workspace;
    const auto volumes = model_.s.machine.settings.appVolumes();
    const auto saved = volumes.find(id_);
    // An app with no saved entry uses a default-constructed setting.
    const AppVolumeSetting setting = saved != volumes.end() ? saved->second : AppVolumeSetting{};
    const auto entry = controller.entries().find(id_);
    // Playing needs both a live controller entry for the id and its playing flag. Otherwise the
    // name is drawn in muted ink.
    const bool playing = entry != controller.entries().end() && entry->second.playing;
    const QString name = text(AppVolumeController::displayName(workspace, id_));

    // Both paths show what is saved: the Float the kept value becomes.
    const double value = gain_ ? *gain_ : double(setting.gain);
    icon_->setIconPath(AppVolumeController::icon(workspace, id_));
    name_->setText(name);
    name_->setColor(playing ? VD::ink : VD::inkMuted);
    slider_->setValue(value);
    renameForAccessibility(slider_, "Volume of " + name);
    // While muted, the slider is disabled and the percent reads "Off", yet the slider still holds
    // the kept or saved gain.
    slider_->setEnabled(!setting.muted);
    percent_->setText(setting.muted ? QString("Off") : QString("%1 %").arg(percent(float(value))));
    mute_->setGlyph(setting.muted ? GlyphName::mute : GlyphName::volume);
    // The accessible name states the action the button would take, not the current state.
    renameForAccessibility(mute_, (setting.muted ? "Unmute " : "Mute ") + name);
}

void AppVolumeRow::write(double value) {
    // gain_ is set before saving so the refresh below shows the snapped value: dragging to 0.99
    // keeps 1.0 and shows 100 %.
    const double keep = kept(value);
    gain_ = keep;
    model_.s.volume.setGain(id_, float(keep));
    refresh();
}

void AppVolumeRow::toggleMute() {
    // The controller flips the saved mute, and refresh reads it back to swap the glyph, the
    // percent text and the slider's enabled state.
    model_.s.volume.toggleMute(id_);
    refresh();
}

AppVolumeSection::AppVolumeSection(PanelModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      permission_(new PanelRow(GlyphName::warning, "Allow audio recording",
                               QString("macOS asks for it to change one app's volume. Nothing is recorded."),
                               false, false)),
      failed_(new PanelRow(GlyphName::warning, "Volume by app stopped", std::nullopt, false, false)),
      empty_(new QWidget), rows_(this) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // "Open System Settings…" closes the panel before opening the audio-capture privacy URL, and
    // "Try Again" asks the controller to retry.
    auto* permissionActions =
        new RowActions({new RowAction("Open System Settings…",
                                      [this] {
                                          model_.close();
                                          model_.s.machine.workspace.openURL(audioCapturePrivacyURL);
                                      }),
                        new RowAction("Try Again", [this] { model_.s.volume.retry(); })});
    permission_->setBelow(permissionActions);
    failed_->setBelow(new RowAction("Try Again", [this] { model_.s.volume.retry(); }));

    empty_->setAttribute(Qt::WA_TranslucentBackground);
    auto* note = new QVBoxLayout(empty_);
    note->setContentsMargins(8, 6, 8, 6);
    note->addWidget(new WrappedText("Apps appear here when they play sound.", VDType::caption, VD::inkMuted));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Top to bottom: caption, the two problem rows, the empty note, then the app rows.
    stack->addWidget(new VDPanelLabel("Volume by app"));
    stack->addWidget(permission_);
    stack->addWidget(failed_);
    stack->addWidget(empty_);
    stack->addWidget(rows_.widget());

    // Each generation change redoes the problem rows, the note and every row.
    connect(&model_, &PanelModel::generationChanged, this, &AppVolumeSection::refresh);
    refresh();
}

void AppVolumeSection::refresh() {
    const AppVolumeController& controller = model_.s.volume;
    using Kind = AppVolumeController::Problem::Kind;
    const AppVolumeController::Problem& problem = controller.problem();
    // The kind is a single value, so at most one problem row shows. The failure detail is set even
    // while that row is hidden.
    permission_->setVisible(problem.kind == Kind::needsPermission);
    failed_->setVisible(problem.kind == Kind::failed);
    failed_->setDetail(text(problem.message));

    QStringList apps;
    for (const std::string& id : controller.apps())
        apps << text(id);
    empty_->setVisible(apps.isEmpty());
    // Rows are kept by id across redraws, and the factory is used only for an app that has no row
    // yet.
    rows_.update(apps, [this](const QString& app) { return new AppVolumeRow(model_, app); });
    // Every listed row re-reads its state, so rows kept from earlier redraws also show saved
    // changes.
    for (const QString& app : apps)
        rows_.row(app)->refresh();
}

} // namespace tw
