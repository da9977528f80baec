#pragma once

#include "Verdel/MarkGeometry.h"
#include "Verdel/VDApp.h"

#include <QPainterPath>
#include <optional>
#include <string_view>

namespace tw {

// The marks for the kit's native-style controls: the same table as MarkGeometry, with plain circular
// corners; the stroked part is handed over as its centre line, to be stroked MarkGeometry::strokeWidth
// wide with round caps and miter joins.
class VDKitMark {
public:
    using Value = VDApp::Value;

    constexpr VDKitMark(VDApp app) : app_(app) {}
    constexpr VDKitMark(Value value) : app_(value) {}
    constexpr operator Value() const { return app_; }

    static constexpr std::array<Value, 3> allCases = VDApp::allCases;
    static std::optional<VDKitMark> fromRawValue(std::string_view raw) {
        if (auto app = VDApp::fromRawValue(raw))
            return VDKitMark(*app);
        return std::nullopt;
    }
    std::string_view rawValue() const { return app_.rawValue(); }

    QPainterPath fill() const { return MarkGeometry::fill(app_, CornerStyle::circular); }
    // Empty when the mark has no stroked part.
    QPainterPath stroke() const { return MarkGeometry::stroke(app_); }

private:
    VDApp app_;
};

} // namespace tw
