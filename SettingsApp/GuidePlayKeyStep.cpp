#include "SettingsApp/GuidePlayKeyStep.h"

#include "SettingsApp/DragTileController.h"
#include "SettingsApp/GuideVisible.h"
#include "SettingsApp/PaneScaffolding.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSegmented.h"
#include "Verdel/VDStatus.h"

namespace tw {

GuidePlayKeyStep::GuidePlayKeyStep(GuideStepContext& context)
    : GuideStepScreen(
          context, OnboardingStep::playKey, QStringLiteral("\u25B6\uFE0E goes to your player"),
          QStringLiteral("Play, next and previous control the app you played last, even a video in "
                         "your browser.")) {
    appear();
    refresh();
}

GuidePlayKeyStep::~GuidePlayKeyStep() {
    // The guide has moved on: a tile shown now would float over System Settings for nothing.
    cancelTile();
}

void GuidePlayKeyStep::appear() {
    Settings& settings = link_.settings();
    // A choice already stored, whatever it is, stays.
    const auto stored = settings.store().object("mediaKeys.idlePlay");
    if (!(stored && stored->asString()) && link_.isInstalled(spotify)) {
        settings.setIdlePlay(IdlePlayAction::spotify);
        finishWrite(link_);
    }
    if (link_.accessibility() && !settings.mediaKeysEnabled()) {
        settings.setMediaKeysEnabled(true);
        finishWrite(link_);
    }
}

GuidePlayKeyStep::Shape GuidePlayKeyStep::shape() const {
    return {link_.isInstalled(spotify), link_.isInstalled(music), link_.accessibility(),
            context_.accessRequested};
}

void GuidePlayKeyStep::rebuild(const Shape& shape) {
    std::vector<std::pair<IdlePlayAction, QString>> options;
    if (shape.spotify)
        options.emplace_back(IdlePlayAction::spotify, QStringLiteral("Spotify"));
    if (shape.music)
        options.emplace_back(IdlePlayAction::music, QStringLiteral("Music"));
    options.emplace_back(IdlePlayAction::ask, QStringLiteral("Ask"));
    options.emplace_back(IdlePlayAction::nothing, QStringLiteral("None"));
    // Named in words for assistive tools, which read the play sign badly.
    idlePlay_ =
        new VDSegmented(QStringLiteral("When nothing is playing, play opens"),
                        setting(link_, &Settings::idlePlay, &Settings::setIdlePlay), std::move(options));
    idlePlay_->setObjectName("guide-idle-play");

    status_ = new VDStatus(shape.granted ? VDStatus::Kind::allowed : VDStatus::Kind::waiting, std::nullopt);
    accessibility_ = new VDRow(GlyphName::key, QStringLiteral("Accessibility"),
                               shape.granted     ? QStringLiteral("Media keys are on.")
                               : shape.requested ? QStringLiteral("Switch on Tonwell, or drag in the tile.")
                                                 : QStringLiteral("Lets Tonwell read the media keys."),
                               status_);
    setRows({labelledControl(QStringLiteral("When nothing is playing, \u25B6\uFE0E opens"), idlePlay_),
             new VDRule(0), accessibility_});

    const auto small = [](VDButtonStyle::Variant variant, bool arrow) {
        return VDButtonStyle(variant, VDButtonStyle::Size::sm, arrow);
    };
    if (shape.granted) {
        request_ = nullptr;
        forward_ = new VDButton(QStringLiteral("Continue"), small(VDButtonStyle::Variant::primary, true),
                                [this] { goNext(); });
        setActions({forward_});
    } else {
        request_ = new VDButton(shape.requested ? QStringLiteral("Open Again")
                                                : QStringLiteral("Turn On Media Keys"),
                                small(VDButtonStyle::Variant::primary, false), [this] { requestAccess(); });
        request_->setObjectName("guide-request");
        forward_ = new VDButton(QStringLiteral("Skip"), small(VDButtonStyle::Variant::secondary, false),
                                [this] { goNext(); });
        setActions({request_, forward_});
    }
    // "Skip" and "Continue" take the place of each other.
    forward_->setObjectName("guide-forward");
    shape_ = shape;
}

void GuidePlayKeyStep::refresh() {
    // A grant that arrives after the request makes the tile needless. (One that the request's own
    // re-read finds ends the request before any tile is due.)
    if (link_.accessibility() && !granted_)
        cancelTile();
    granted_ = link_.accessibility();
    const Shape now = shape();
    if (!shape_ || *shape_ != now)
        rebuild(now);
    else
        idlePlay_->update();
}

void GuidePlayKeyStep::requestAccess() {
    context_.accessRequested = true;
    link_.settings().setMediaKeysEnabled(true);
    finishWrite(link_);
    // The write's re-read may find the agent trusted already: then there is nothing to ask for, and the
    // guide stays where it is rather than waiting hidden for a tile that has nothing to bring back.
    if (link_.accessibility())
        return;
    postGuideVisible(context_.facilities.local, false);
    link_.sendCommand("requestAccessibility");
    // System Settings takes a moment to open; the tile then follows its window.
    tile_.push_back(
        context_.facilities.dispatch.after(tileDelay, [tile = &context_.dragTile] { tile->show(); }));
}

void GuidePlayKeyStep::leaving() {
    cancelTile();
}

void GuidePlayKeyStep::cancelTile() {
    for (const CancellableRef& pending : tile_)
        pending->cancel();
    tile_.clear();
}

} // namespace tw
