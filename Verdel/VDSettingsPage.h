#pragma once

#include "Verdel/GlyphName.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tw {

// One page of a settings window: its sidebar row (title and glyph), the further terms the sidebar's
// search matches, and the builder of its body. Pages are told apart by `id`; where one is looked up by
// id, the first in list order wins.
struct VDSettingsPage {
    QString id;
    QString title;
    GlyphName glyph;
    QStringList keywords;
    // Builds a fresh body each time the page is shown; the caller takes ownership.
    std::function<QWidget*()> content;
};

} // namespace tw
