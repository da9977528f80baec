/*
 * Builds the kit's small-capital label: the text is upper-cased once when constructed, the size
 * picks the monospaced style, and the colour is resolved from the tone at each paint, so setTone
 * only needs a repaint.
 */
#include "Verdel/VDLabel.h"

#include "Verdel/VDApp.h"

namespace tw {

VDLabel::VDLabel(const QString& text, Tone tone, bool small, QWidget* parent)
    : KitText(text.toUpper(), small ? VDType::monoSmall : VDType::mono, VD::inkMuted, parent), tone_(tone),
      small_(small) {}

void VDLabel::setTone(Tone tone) {
    tone_ = tone;
    update();
}

QColor VDLabel::textColor() const {
    switch (tone_) {
    case Tone::muted:
        return VD::inkMuted.resolve(this);
    case Tone::ink:
        return VD::ink.resolve(this);
    case Tone::onLoud:
        return vdApp(this).onLoud().resolve(this);
    }
    // Reached only for a value outside the three tones; it shows muted.
    return VD::inkMuted.resolve(this);
}

VDPanelLabel::VDPanelLabel(const QString& text, QWidget* parent) : VDLabel(text, Tone::muted, false, parent) {
    setContentsMargins(8, 6, 8, 2);
}

} // namespace tw
