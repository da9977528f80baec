#pragma once

#include "Verdel/KitAccessible.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDRowContent.h"

#include <functional>

namespace tw {

class VDSwitch;

// A box's standard row: the row content at least 40 points high. For assistive tools a container whose
// texts and trailing control stay separate elements.
class VDRow : public VDRowContent, public KitAccessibleElement {
    Q_OBJECT
public:
    static constexpr qreal minimumHeight = 40;

    // Takes ownership of `trailing`, which may be null.
    VDRow(std::optional<GlyphName> glyph, const QString& title, const std::optional<QString>& detail,
          QWidget* trailing, QWidget* parent = nullptr);

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleLabel() const override { return {}; }
    // The title, then the detail line.
    QList<DrawnText> accessibleTexts() const override;
};

// A row whose trailing view is the kit's switch, named by the row's title. The caller owns the setting:
// the switch shows `isOn()` and a flip calls `setOn` with the new value.
class VDSwitchRow : public VDRow {
    Q_OBJECT
public:
    VDSwitchRow(const QString& title, const std::optional<QString>& detail, std::optional<GlyphName> glyph,
                std::function<bool()> isOn, std::function<void(bool)> setOn, QWidget* parent = nullptr);

    VDSwitch* toggle() const { return switch_; }
    // Shows the setting's current value again, after the caller changed it elsewhere.
    void refresh();

private:
    VDSwitch* switch_;
    std::function<bool()> isOn_;
    std::function<void(bool)> setOn_;
};

// A small explanatory text under a box: 11-point muted text, 16 points in from each side, wrapped.
class VDNote : public KitWrappedText {
    Q_OBJECT
public:
    explicit VDNote(const QString& text, QWidget* parent = nullptr);
};

} // namespace tw
