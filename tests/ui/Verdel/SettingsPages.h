/*
 * Provides fixture pages for the settings tests. `rowsBody` builds a page body out of fixed-height
 * text rows. `fourPages` wraps four such bodies in page descriptions that carry an id, a title, a
 * glyph and search keywords. Each content lambda captures its row count by value and builds a new
 * body every time it runs, so tests can give each page its own height.
 */
#pragma once

#include "Verdel/KitText.h"
#include "Verdel/VDSettingsPage.h"
#include "Verdel/VDType.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

namespace tw::kitrig {

// A page body of `rows` one-line rows, each 24 points high.
inline QWidget* rowsBody(int rows) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int i = 0; i < rows; ++i) {
        // Row labels count from 1, so a three-row body reads "Row 1" to "Row 3".
        auto* row = new KitText(QStringLiteral("Row %1").arg(i + 1), VDType::text, VD::ink, body);
        row->setFixedHeight(24);
        layout->addWidget(row);
    }
    return body;
}

// The settings program's four pages, with bodies of the given numbers of rows.
inline std::vector<VDSettingsPage> fourPages(int generalRows = 3, int headphoneRows = 3, int audioRows = 3,
                                             int mediaRows = 3) {
    // Search looks at titles and keywords, so these keyword lists decide which pages a query
    // lists; "mic" appears only under audio.
    return {
        {"general",
         "General",
         GlyphName::gear,
         {"login", "menu bar", "icon"},
         [=] { return rowsBody(generalRows); }},
        {"headphones",
         "Headphones",
         GlyphName::head,
         {"bluetooth", "devices", "connect"},
         [=] { return rowsBody(headphoneRows); }},
        {"audio",
         "Audio",
         GlyphName::speaker,
         {"microphone", "mic", "input", "quality"},
         [=] { return rowsBody(audioRows); }},
        {"mediaKeys",
         "Media Keys",
         GlyphName::playpause,
         {"play", "pause", "keyboard"},
         [=] { return rowsBody(mediaRows); }},
    };
}

} // namespace tw::kitrig
