#include "MediaKeyRouter.h"

namespace tw {

namespace {
using Decision = MediaKeyRouter::Decision;
using Key = MediaKeyEvent::Key;

const Decision pass{};
const Decision consumeOnly{true, std::nullopt, std::nullopt, false};

Decision send(ScriptablePlayer player, std::optional<PlayerCommand> command) {
    return {true, player, command, false};
}
} // namespace

Decision MediaKeyRouter::handle(const MediaKeyEvent& event, const Context& context, double now) {
    if (!event.isDown)
        return keyUp(event, now);
    if (event.isRepeat)
        return keyRepeat(event, now);

    // A press of a key still down here means its release was lost. Let go of it as the release would have,
    // but without a late skip: only a seek that Music keeps up is ended.
    bool resumeMusic = false;
    if (swallowedDown_.erase(event.key) != 0 && event.key != Key::play && held_ &&
        MediaKeyEvent::direction(event.key) == held_->direction)
        resumeMusic = reset();
    auto decision = press(event, context, now);
    decision.resumeMusic = decision.resumeMusic || resumeMusic;
    return decision;
}

Decision MediaKeyRouter::press(const MediaKeyEvent& event, const Context& context, double now) {
    if (!context.target) {
        if (event.key != Key::play)
            return pass;
        swallowedDown_.insert(Key::play);
        return {true, std::nullopt, std::nullopt, true};
    }
    auto player = ScriptablePlayer::fromRawValue(*context.target);
    if (!player)
        return pass;

    swallowedDown_.insert(event.key);
    if (event.key == Key::play)
        return send(*player, PlayerCommand::playPause);
    // The new hold replaces the old one, whose release then ends nothing: a Music seek is told to resume
    // now, or Music would keep winding with no key held.
    const bool resumeMusic = reset();
    held_ = Held{*player, MediaKeyEvent::direction(event.key), now};
    auto decision = send(*player, std::nullopt);
    decision.resumeMusic = resumeMusic;
    return decision;
}

Decision MediaKeyRouter::keyRepeat(const MediaKeyEvent& event, double now) {
    if (!swallowedDown_.contains(event.key))
        return pass;
    if (!held_ || event.key == Key::play || MediaKeyEvent::direction(event.key) != held_->direction ||
        now - held_->since < holdThreshold)
        return consumeOnly;

    std::optional<PlayerCommand> command;
    if (held_->player == ScriptablePlayer::music) {
        // Music keeps winding by itself until it is told to resume.
        if (!held_->seeking)
            command = held_->direction > 0 ? PlayerCommand::fastForward : PlayerCommand::rewind;
    } else if (now - held_->lastSeek >= seekInterval) {
        command = PlayerCommand::seek(held_->direction * seekStep);
        held_->lastSeek = now;
    }
    held_->seeking = true;
    return send(held_->player, command);
}

Decision MediaKeyRouter::keyUp(const MediaKeyEvent& event, double) {
    if (swallowedDown_.erase(event.key) == 0)
        return pass;
    if (!held_ || event.key == Key::play || MediaKeyEvent::direction(event.key) != held_->direction)
        return consumeOnly;

    Held released = *held_;
    held_.reset();
    std::optional<PlayerCommand> command;
    if (!released.seeking)
        command = released.direction > 0 ? PlayerCommand::nextTrack : PlayerCommand::previousTrack;
    else if (released.player == ScriptablePlayer::music)
        command = PlayerCommand::resume;
    return send(released.player, command);
}

bool MediaKeyRouter::reset() {
    bool musicSeeking = held_ && held_->seeking && held_->player == ScriptablePlayer::music;
    held_.reset();
    return musicSeeking;
}

} // namespace tw
