#pragma once

#include "Verdel/GlyphName.h"
#include "Verdel/VDApp.h"

#include <QColor>
#include <QIcon>

namespace tw {

// Icons of the kit's glyphs and marks. They draw from their geometry whenever a size or pixel ratio is
// asked for, so one icon serves every screen. A template icon ignores its colour's hue and takes the
// ink of the appearance it is painted in (the painted widget's, along its parents; the process's for a
// pixmap), keeping only the drawing's coverage; a disabled icon draws at 0.4.
namespace KitImage {

QIcon glyph(GlyphName name, qreal size, const QColor& color, bool isTemplate, qreal lineWidth);
QIcon mark(VDApp app, qreal size, const QColor& color, bool isTemplate);
bool isTemplate(const QIcon& icon);

} // namespace KitImage

} // namespace tw
