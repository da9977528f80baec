#pragma once

#include "Verdel/KitText.h"

namespace tw {

// Small capitals: the text upper-cased in the monospaced style (9 points when small, 10 otherwise), one
// line, in the colour of its tone.
class VDLabel : public KitText {
    Q_OBJECT
public:
    enum class Tone { muted, ink, onLoud };

    VDLabel(const QString& text, Tone tone, bool small, QWidget* parent = nullptr);

    Tone tone() const { return tone_; }
    bool small() const { return small_; }
    void setTone(Tone tone);

protected:
    QColor textColor() const override;

private:
    Tone tone_;
    bool small_;
};

// A section caption of a panel: a muted, not small VDLabel with 8 points left and right, 6 on top and 2
// below.
class VDPanelLabel : public VDLabel {
    Q_OBJECT
public:
    explicit VDPanelLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace tw
