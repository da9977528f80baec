/*
 * Lists the four settings pages in order. Each page has an identifier, a title, a glyph, a list of
 * extra words and a factory that builds its pane.
 */
#include "SettingsPages.h"

#include "AudioPane.h"
#include "GeneralPane.h"
#include "HeadphonesPane.h"
#include "MediaKeysPane.h"

namespace tw::SettingsPages {

std::vector<VDSettingsPage> make(AgentLink& link) {
    // Each factory captures a pointer to the link and builds a new pane on every call, so the link
    // must outlive every page.
    AgentLink* l = &link;
    return {
        {"general",
         "General",
         GlyphName::gear,
         {"login", "startup", "menu bar", "icon", "guide"},
         [l] { return new GeneralPane(*l); }},
        {"headphones",
         "Headphones",
         GlyphName::head,
         {"devices", "bluetooth", "earbuds", "speaker", "shortcut", "hotkey", "sleep", "wake"},
         [l] { return new HeadphonesPane(*l); }},
        {"audio",
         "Audio",
         GlyphName::note,
         {"music quality", "microphone", "mic", "calls", "input"},
         [l] { return new AudioPane(*l); }},
        {"keys",
         "Media Keys",
         GlyphName::playpause,
         {"play", "spotify", "music", "accessibility", "pause"},
         [l] { return new MediaKeysPane(*l); }},
    };
}

} // namespace tw::SettingsPages
