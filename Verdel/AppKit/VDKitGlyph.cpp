/*
 * Wraps a parsed GlyphName as a VDKitGlyph; unknown raw strings give nullopt.
 */
#include "Verdel/AppKit/VDKitGlyph.h"

namespace tw {

std::optional<VDKitGlyph> VDKitGlyph::fromRawValue(std::string_view raw) {
    if (auto name = GlyphName::fromRawValue(raw))
        return VDKitGlyph(*name);
    return std::nullopt;
}

} // namespace tw
