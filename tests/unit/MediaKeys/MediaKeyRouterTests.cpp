/*
 * Checks MediaKeyEvent::decode, which turns an event subtype and data1 word into a key with down
 * and repeat flags, or std::nullopt. It also checks MediaKeyRouter, which decides each media key
 * event for the current target. Router cases are Sequences run by play: each step changes
 * Context::target, calls reset, or hands an event at time t to handle, and describe turns the
 * Decision into a short string to compare. The router keeps state between events (which press is
 * held, when it began, whether its hold winds or seeks), so each expected string depends on the
 * steps and times before it.
 */
#include "Core/MediaKeys/MediaKeyRouter.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace tw;

namespace {

using Key = MediaKeyEvent::Key;
// Targets for the cases: music and spotify are answered as the two players that describe names,
// and browser stands for any other app.
const char* const music = "com.apple.Music";
const char* const spotify = "com.spotify.client";
const char* const browser = "com.example.browser";

TEST(MediaKeyEvent, Decoding) {
    struct Case {
        std::int16_t subtype;
        std::intptr_t data1;
        std::optional<MediaKeyEvent> expected;
    };
    // Each row changes one part of 0x100A00, play pressed. As the expected events show, the bits
    // from 16 up pick the key, the second byte 0x0A or 0x0B gives down or up, and bit 0 gives the
    // repeat flag. Any other subtype, key or state gives std::nullopt.
    const Case cases[] = {
        {8, 0x100A00, MediaKeyEvent{Key::play, true, false}},
        {8, 0x100B00, MediaKeyEvent{Key::play, false, false}},
        {8, 0x110A01, MediaKeyEvent{Key::next, true, true}},
        {8, 0x120A00, MediaKeyEvent{Key::previous, true, false}},
        {8, 0x130B00, MediaKeyEvent{Key::fast, false, false}},
        {8, 0x140A00, MediaKeyEvent{Key::rewind, true, false}},
        // The repeat bit of a key-up is carried; the router ignores it.
        {8, 0x140B01, MediaKeyEvent{Key::rewind, false, true}},
        // Bits outside code, state and repeat are ignored, the sign and high word included.
        {8, 0x100A0E, MediaKeyEvent{Key::play, true, false}},
        {8, static_cast<std::intptr_t>(0xFFFF'FFFF'0011'0A00ull), MediaKeyEvent{Key::next, true, false}},
        // Other subtypes, codes and states.
        {7, 0x100A00, std::nullopt},
        {0, 0x100A00, std::nullopt},
        {8, 0x000A00, std::nullopt}, // sound up
        {8, 0x0F0A00, std::nullopt},
        {8, 0x150A00, std::nullopt},
        {8, 0x1100A00, std::nullopt}, // code 0x110
        {8, 0x100C00, std::nullopt},
        {8, 0x100800, std::nullopt},
        {8, 0x101A00, std::nullopt},
        {8, 0x100000, std::nullopt},
    };
    for (const auto& c : cases) {
        // The rows carry no names, so the trace shows each row's inputs, with data1 in hex.
        SCOPED_TRACE(testing::Message() << "subtype " << c.subtype << " data1 0x" << std::hex << c.data1);
        EXPECT_EQ(MediaKeyEvent::decode(c.subtype, c.data1), c.expected);
    }
}

// Turns a Decision into words: 'music resume, then ' first if asked, then 'pass' when not
// consumed. When consumed it gives 'idle', 'consume', or the player's name followed by the command
// and, for a seek, its seconds; a consumed seek of -5 s by spotify reads 'spotify seek -5'.
// Combinations no expected string uses are marked 'bad', so such a decision fails its step.
std::string describe(const MediaKeyRouter::Decision& d) {
    std::ostringstream out;
    if (d.resumeMusic)
        out << "music resume, then ";
    if (!d.consume) {
        // A passed event must name no player, command or idle play; anything else reads 'bad
        // pass'.
        out << (d.player || d.command || d.idlePlay ? "bad pass" : "pass");
        return out.str();
    }
    if (d.idlePlay)
        out << "idle";
    else if (!d.player)
        out << (d.command ? "bad" : "consume");
    else
        out << (*d.player == ScriptablePlayer::music ? "music" : "spotify");
    if (d.command) {
        // Indexed by the command's kind, so the order must follow PlayerCommand::Kind.
        static const char* names[] = {"playPause",   "nextTrack", "previousTrack", "playIfNotPlaying",
                                      "fastForward", "rewind",    "resume",        "seek"};
        out << ' ' << names[static_cast<int>(d.command->kind())];
        if (d.command->kind() == PlayerCommand::Kind::seek)
            out << ' ' << d.command->seconds();
    }
    // Idle play comes with no player, so a player set alongside it is marked bad.
    if (d.idlePlay && d.player)
        out << " bad";
    return out.str();
}

// One step: at `t` seconds, an event "next down" / "next repeat" / "next up", or "target <id>" / "target"
// (none), and the decision it must give, written as by `describe`; or "reset" and whether it asks for
// "music resume".
struct Step {
    double t;
    std::string what;
    std::string expect;
};

struct Sequence {
    const char* name;
    const char* target; // at the start; null for none
    std::vector<Step> steps;
};

// Each sequence gets a fresh router and context, so no state carries from one sequence to the
// next.
void play(const Sequence& s) {
    // The trace names the sequence, and each failing step adds its time and words.
    SCOPED_TRACE(s.name);
    MediaKeyRouter router;
    MediaKeyRouter::Context context;
    if (s.target)
        context.target = s.target;
    for (const auto& step : s.steps) {
        std::istringstream words(step.what);
        std::string first, second;
        words >> first >> second;
        // 'target' steps only change the context and expect nothing; a bare 'target' leaves the
        // second word empty, which clears it.
        if (first == "target") {
            context.target = second.empty() ? std::nullopt : std::optional(second);
            continue;
        }
        if (first == "reset") {
            // reset returns whether the music player must be told to resume, shown as 'music
            // resume' or as empty.
            EXPECT_EQ(router.reset() ? "music resume" : "", step.expect) << "at " << step.t;
            continue;
        }
        static const std::map<std::string, Key> keys{{"play", Key::play},
                                                     {"next", Key::next},
                                                     {"previous", Key::previous},
                                                     {"fast", Key::fast},
                                                     {"rewind", Key::rewind}};
        // Any second word but 'up' is a press, and 'repeat' is a press with the repeat flag; an
        // unknown key word makes keys.at throw, failing the test.
        MediaKeyEvent event{keys.at(first), second != "up", second == "repeat"};
        EXPECT_EQ(describe(router.handle(event, context, step.t)), step.expect)
            << "at " << step.t << ": " << step.what;
    }
}

// With no target only play is taken, and only once, as idle play; every other key goes to the
// system.
TEST(MediaKeyRouter, NoTarget) {
    const Sequence cases[] = {
        {"play asks for idle play once",
         nullptr,
         {{0, "play down", "idle"}, {0.5, "play repeat", "consume"}, {0.6, "play up", "consume"}}},
        {"the other keys reach the system",
         nullptr,
         {{0, "next down", "pass"},
          {0.5, "next repeat", "pass"},
          {0.6, "next up", "pass"},
          {1, "rewind down", "pass"},
          {1.1, "rewind up", "pass"}}},
        {"a release whose press was passed passes, whatever the target is now",
         nullptr,
         {{0, "next down", "pass"},
          {0.1, "target com.spotify.client", ""},
          {0.5, "next repeat", "pass"},
          {0.6, "next up", "pass"}}},
    };
    for (const auto& s : cases)
        play(s);
}

// A target that is neither player gets nothing taken: every key passes with its repeats and
// release.
TEST(MediaKeyRouter, BrowserTarget) {
    for (const char* key : {"play", "next", "previous", "fast", "rewind"}) {
        std::string k = key;
        // The key name doubles as the sequence name.
        play({key,
              browser,
              {{0, k + " down", "pass"},
               {0.4, k + " repeat", "pass"},
               {0.5, k + " repeat", "pass"},
               {0.6, k + " up", "pass"}}});
    }
}

// A hold starts acting 0.35 s after its press, inclusive: the repeat at 0.35 rewinds and the one
// at 0.3499 does not. Music is told once to wind and then to resume at the release. A release
// before any winding skips or goes back, and fast acts as next.
TEST(MediaKeyRouter, MusicTarget) {
    const Sequence cases[] = {
        {"play toggles on the press",
         music,
         {{0, "play down", "music playPause"}, {0.1, "play up", "consume"}}},
        {"play repeats are consumed only",
         music,
         {{0, "play down", "music playPause"}, {0.5, "play repeat", "consume"}, {0.9, "play up", "consume"}}},
        {"a short next skips on release",
         music,
         {{0, "next down", "music"}, {0.2, "next up", "music nextTrack"}}},
        {"a short previous goes back on release",
         music,
         {{0, "previous down", "music"}, {0.1, "previous up", "music previousTrack"}}},
        {"holding next winds once, then resumes",
         music,
         {{0, "next down", "music"},
          {0.1, "next repeat", "consume"},
          {0.3, "next repeat", "consume"},
          {0.4, "next repeat", "music fastForward"},
          {0.5, "next repeat", "music"},
          {1.5, "next repeat", "music"},
          {1.6, "next up", "music resume"}}},
        {"holding rewind rewinds",
         music,
         {{0, "rewind down", "music"},
          {0.35, "rewind repeat", "music rewind"},
          {0.4, "rewind up", "music resume"}}},
        {"repeats just under the threshold never seek",
         music,
         {{0, "fast down", "music"},
          {0.3499, "fast repeat", "consume"},
          {0.36, "fast up", "music nextTrack"}}},
    };
    for (const auto& s : cases)
        play(s);
}

// spotify seeks 5 s per step instead of winding: the first seek comes at 0.35 s or later, and each
// one after that at least 0.25 s after the last. For previous, seeks fall at 0.4, 0.7 and 1.0,
// skipping 0.5 and 0.6; for next, 1.25 is exactly 0.25 after 1.0 and seeks. A release after any
// seek sends nothing.
TEST(MediaKeyRouter, SpotifyTarget) {
    const Sequence cases[] = {
        {"play toggles on the press",
         spotify,
         {{0, "play down", "spotify playPause"}, {0.1, "play up", "consume"}}},
        {"a short next skips on release",
         spotify,
         {{0, "next down", "spotify"}, {0.2, "next up", "spotify nextTrack"}}},
        {"a quick fast-forward skips, a quick rewind goes back",
         spotify,
         {{0, "fast down", "spotify"},
          {0.1, "fast up", "spotify nextTrack"},
          {1, "rewind down", "spotify"},
          {1.1, "rewind up", "spotify previousTrack"}}},
        {"holding previous seeks back every 0.25 s after the 0.35 s hold",
         spotify,
         {{0, "previous down", "spotify"},
          {0.1, "previous repeat", "consume"},
          {0.2, "previous repeat", "consume"},
          {0.3, "previous repeat", "consume"},
          {0.4, "previous repeat", "spotify seek -5"},
          {0.5, "previous repeat", "spotify"},
          {0.6, "previous repeat", "spotify"},
          {0.7, "previous repeat", "spotify seek -5"},
          {0.8, "previous repeat", "spotify"},
          {0.9, "previous repeat", "spotify"},
          {1.0, "previous repeat", "spotify seek -5"},
          {1.05, "previous up", "spotify"}}},
        {"holding next seeks forward; sparse repeats seek on each",
         spotify,
         {{0, "next down", "spotify"},
          {0.6, "next repeat", "spotify seek 5"},
          {1.0, "next repeat", "spotify seek 5"},
          {1.2, "next repeat", "spotify"},
          {1.25, "next repeat", "spotify seek 5"},
          {1.3, "next up", "spotify"}}},
    };
    for (const auto& s : cases)
        play(s);
}

// A press keeps the player chosen when it went down: changing the target mid-press, even to none,
// only affects later presses.
TEST(MediaKeyRouter, TargetChangesMidHold) {
    const Sequence cases[] = {
        {"Spotify to Music: the hold stays with Spotify",
         spotify,
         {{0, "next down", "spotify"},
          {0.2, "target com.apple.Music", ""},
          {0.4, "next repeat", "spotify seek 5"},
          {0.5, "next up", "spotify"}}},
        {"Spotify to Music before the release of a short press",
         spotify,
         {{0, "previous down", "spotify"},
          {0.1, "target com.apple.Music", ""},
          {0.2, "previous up", "spotify previousTrack"}}},
        {"to a browser: a taken-over press stays taken over",
         music,
         {{0, "next down", "music"},
          {0.1, "target com.example.browser", ""},
          {0.4, "next repeat", "music fastForward"},
          {0.6, "next up", "music resume"},
          {1, "next down", "pass"},
          {1.1, "next up", "pass"}}},
        {"to none while play is down: its release is still taken",
         music,
         {{0, "play down", "music playPause"}, {0.1, "target", ""}, {0.2, "play up", "consume"}}},
    };
    for (const auto& s : cases)
        play(s);
}

// In the first case next's release sends nothing and previous's release goes back; in the second,
// next's release skips and fast's is only consumed. A repeat of the key that does not hold is
// consumed only.
TEST(MediaKeyRouter, OverlappingPresses) {
    const Sequence cases[] = {
        {"previous during next replaces the hold; next's release sends nothing",
         spotify,
         {{0, "next down", "spotify"},
          {0.1, "previous down", "spotify"},
          {0.2, "next up", "consume"},
          {0.3, "previous up", "spotify previousTrack"}}},
        {"a second forward key takes over the hold; the first's release acts on it",
         music,
         {{0, "next down", "music"},
          {0.1, "fast down", "music"},
          {0.2, "next up", "music nextTrack"},
          {0.3, "fast up", "consume"}}},
        {"play during a hold leaves the hold alone",
         music,
         {{0, "next down", "music"},
          {0.1, "play down", "music playPause"},
          {0.2, "play up", "consume"},
          {0.5, "next repeat", "music fastForward"},
          {0.6, "next up", "music resume"}}},
        {"a repeat of the other direction is consumed only",
         spotify,
         {{0, "next down", "spotify"},
          {0.1, "previous down", "spotify"},
          {0.5, "next repeat", "consume"},
          {0.6, "previous repeat", "spotify seek -5"},
          {0.7, "previous up", "spotify"}}},
    };
    for (const auto& s : cases)
        play(s);
}

// Mend: a new hold that replaces a Music seek leaves nothing to end it (the first key's release acts on the
// new hold, or on none), so Music is told to resume on the new press, as at a reset.
TEST(MediaKeyRouter, AHoldThatReplacesAMusicSeekResumesItFirst) {
    // In the third case the resume still goes to music although the new hold belongs to spotify;
    // in the last, a press passed to the system leaves the winding to end at next's release.
    const Sequence cases[] = {
        {"the other direction",
         music,
         {{0, "next down", "music"},
          {0.4, "next repeat", "music fastForward"},
          {0.5, "previous down", "music resume, then music"},
          {0.6, "next up", "consume"},
          {0.7, "previous up", "music previousTrack"}}},
        {"the same direction by another key",
         music,
         {{0, "rewind down", "music"},
          {0.4, "rewind repeat", "music rewind"},
          {0.5, "previous down", "music resume, then music"},
          {0.6, "rewind up", "music previousTrack"},
          {0.7, "previous up", "consume"}}},
        {"a hold for Spotify after the target changed",
         music,
         {{0, "fast down", "music"},
          {0.4, "fast repeat", "music fastForward"},
          {0.5, "target com.spotify.client", ""},
          {0.6, "rewind down", "music resume, then spotify"},
          {1, "rewind repeat", "spotify seek -5"},
          {1.1, "fast up", "consume"},
          {1.2, "rewind up", "spotify"}}},
        {"the new hold seeks again and ends with its own release",
         music,
         {{0, "next down", "music"},
          {0.4, "next repeat", "music fastForward"},
          {0.5, "rewind down", "music resume, then music"},
          {0.9, "rewind repeat", "music rewind"},
          {1, "rewind up", "music resume"},
          {1.1, "next up", "consume"}}},
        {"a hold not yet seeking has nothing to end",
         music,
         {{0, "next down", "music"},
          {0.1, "previous down", "music"},
          {0.2, "previous up", "music previousTrack"}}},
        {"a press the system gets replaces nothing",
         music,
         {{0, "next down", "music"},
          {0.4, "next repeat", "music fastForward"},
          {0.5, "target com.example.browser", ""},
          {0.6, "previous down", "pass"},
          {0.7, "next up", "music resume"}}},
    };
    for (const auto& s : cases)
        play(s);
}

// Mend: the tap was disabled or re-created during a hold, so its release may be lost. The hold ends (a
// Music seek is told to resume), but the rest of the press stays taken over.
TEST(MediaKeyRouter, ResetEndsTheHoldButKeepsThePressTakenOver) {
    // After a reset the press's repeats and release are consumed only, and reset asks for a resume
    // only while music is winding; with nothing held a reset changes nothing and play still
    // toggles on its press.
    const Sequence cases[] = {
        {"a Music seek resumes at the reset",
         music,
         {{0, "next down", "music"},
          {0.4, "next repeat", "music fastForward"},
          {0.5, "reset", "music resume"},
          {0.6, "next repeat", "consume"},
          {0.7, "next up", "consume"}}},
        {"a Spotify seek and a short press need nothing",
         spotify,
         {{0, "previous down", "spotify"},
          {0.4, "previous repeat", "spotify seek -5"},
          {0.5, "reset", ""},
          {0.6, "previous up", "consume"},
          {1, "next down", "spotify"},
          {1.1, "reset", ""},
          {1.2, "next up", "consume"}}},
        {"with nothing held there is nothing to end",
         music,
         {{0, "reset", ""},
          {0.1, "play down", "music playPause"},
          {0.2, "reset", ""},
          {0.3, "play up", "consume"}}},
    };
    for (const auto& s : cases)
        play(s);
}

// Mend: a press of a key still down here shows that its release was lost. It is let go of first: a Music
// seek is told to resume, nothing skips late, and the new press is decided on its own.
TEST(MediaKeyRouter, APressHealsItsLostRelease) {
    // A second press of the same key is decided as if fresh: a short release after it skips or
    // goes back, and after a reset no second resume is asked. A short press whose release was lost
    // never skips later, and another key's press leaves the winding to the held key's release.
    const Sequence cases[] = {
        {"a Music seek resumes before the new press",
         music,
         {{0, "next down", "music"},
          {0.4, "next repeat", "music fastForward"},
          {5, "next down", "music resume, then music"},
          {5.1, "next up", "music nextTrack"}}},
        {"after a reset, too",
         music,
         {{0, "rewind down", "music"},
          {0.4, "rewind repeat", "music rewind"},
          {0.5, "reset", "music resume"},
          {5, "rewind down", "music"},
          {5.1, "rewind up", "music previousTrack"}}},
        {"the new press is the system's: it passes with its repeats and release",
         music,
         {{0, "next down", "music"},
          {0.4, "next repeat", "music fastForward"},
          {1, "target com.example.browser", ""},
          {5, "next down", "music resume, then pass"},
          {5.5, "next repeat", "pass"},
          {5.6, "next up", "pass"}}},
        {"a short press never skips late",
         spotify,
         {{0, "next down", "spotify"},
          {1, "target", ""},
          {5, "next down", "pass"},
          {5.1, "next up", "pass"}}},
        {"a lost play release",
         nullptr,
         {{0, "play down", "idle"},
          {1, "target com.example.browser", ""},
          {5, "play down", "pass"},
          {5.1, "play up", "pass"}}},
        {"another key's press leaves the seek to its own release",
         music,
         {{0, "next down", "music"},
          {0.4, "next repeat", "music fastForward"},
          {0.5, "play down", "music playPause"},
          {0.6, "play up", "consume"},
          {0.7, "next up", "music resume"}}},
    };
    for (const auto& s : cases)
        play(s);
}

} // namespace
