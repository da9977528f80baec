#pragma once

#include "Verdel/GlyphName.h"

#include <QPainterPath>

namespace tw {

// The glyphs for the kit's native-style controls: the same cases and the same table as GlyphName, with
// plain circular corners.
class VDKitGlyph {
public:
    using Value = GlyphName::Value;

    constexpr VDKitGlyph(GlyphName name) : name_(name) {}
    constexpr VDKitGlyph(Value value) : name_(value) {}
    constexpr operator Value() const { return name_; }

    static const std::array<Value, GlyphName::count>& allCases() { return GlyphName::allCases(); }
    static std::optional<VDKitGlyph> fromRawValue(std::string_view raw);
    std::string_view rawValue() const { return name_.rawValue(); }

    QPainterPath path() const { return buildPath(name_.commands(), CornerStyle::circular); }

private:
    GlyphName name_;
};

} // namespace tw
