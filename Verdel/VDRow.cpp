/*
 * Defines three pieces of box content built on shared kit classes. VDRow reports its title and
 * detail, with the rectangles where they are drawn, as separate accessible texts. VDSwitchRow
 * connects a kit switch to a getter and setter owned by the caller. VDNote is caption text inset
 * from both sides.
 */
#include "Verdel/VDRow.h"

#include "Verdel/VDSwitch.h"

namespace tw {

VDRow::VDRow(std::optional<GlyphName> glyph, const QString& title, const std::optional<QString>& detail,
             QWidget* trailing, QWidget* parent)
    : VDRowContent(glyph, title, detail, minimumHeight, trailing, parent) {
    installKitAccessibility();
}

QList<KitAccessibleElement::DrawnText> VDRow::accessibleTexts() const {
    // The title always comes first; the detail is appended only when the row has one.
    QList<DrawnText> texts{{title(), titleRect()}};
    if (const auto line = detail())
        texts.append({*line, detailRect()});
    return texts;
}

VDSwitchRow::VDSwitchRow(const QString& title, const std::optional<QString>& detail,
                         std::optional<GlyphName> glyph, std::function<bool()> isOn,
                         std::function<void(bool)> setOn, QWidget* parent)
    : VDRow(glyph, title, detail, new VDSwitch(title, isOn ? isOn() : false), parent),
      switch_(static_cast<VDSwitch*>(trailing())), isOn_(std::move(isOn)), setOn_(std::move(setOn)) {
    // Only a flip by the user writes the setting; showing a value never does.
    connect(switch_, &VDSwitch::clicked, this, [this](bool on) {
        // With no setter the flip is not stored, and the refresh that follows sets the switch back
        // to what the getter reports.
        if (setOn_)
            setOn_(on);
        // Re-read after writing, so the switch shows the value the setter actually kept.
        refresh();
    });
}

void VDSwitchRow::refresh() {
    // Without a getter there is nothing to show; otherwise the switch is set only when it differs
    // from the setting.
    if (isOn_ && switch_->isOn() != isOn_())
        switch_->setOn(isOn_());
}

VDNote::VDNote(const QString& text, QWidget* parent)
    : KitWrappedText(text, VDType::caption, VD::inkMuted, parent) {
    setContentsMargins(16, 0, 16, 0);
}

} // namespace tw
