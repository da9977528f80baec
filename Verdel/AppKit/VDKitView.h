#pragma once

#include "Verdel/AppKit/VDKitGlyph.h"
#include "Verdel/AppKit/VDKitText.h"
#include "Verdel/KitAccessible.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace tw {

// The native-style views: self-drawing widgets with the kit's palette, glyphs and marks, drawn by the
// same painters as the kit's widgets. Coordinates start at the top left; every view redraws when the
// appearance changes.
class VDKitView : public QWidget {
    Q_OBJECT
public:
    explicit VDKitView(QWidget* parent = nullptr);

protected:
    AppearanceName appearance() const { return Appearance::of(this); }
};

// The panel's body: surface inside a lineStrong outline, radius 22. 300 x 16 unless sized.
class VDKitPanelView : public VDKitView {
    Q_OBJECT
public:
    explicit VDKitPanelView(QWidget* parent = nullptr);

    // The size its owner gave it.
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A panel header: the mark in (8, 7, 18, 18), the name from x = 34, and the label, if any, ending at
// x = 276, or left of the header's first child view with 8 points between.
class VDKitPanelHeader : public VDKitView {
    Q_OBJECT
public:
    VDKitPanelHeader(VDKitApp app, std::optional<VDKitText> label, VDKitText name, QWidget* parent = nullptr);

    // Where the label ends.
    qreal labelRight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VDKitApp app_;
    std::optional<VDKitText> label_;
    VDKitText name_;
};

// A hairline in (8, 5, width - 16, 1). 284 x 11 unless sized.
class VDKitSeparator : public VDKitView {
    Q_OBJECT
public:
    explicit VDKitSeparator(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A section caption drawn in (8, 6, 284, height - 8).
class VDKitSectionLabel : public VDKitView {
    Q_OBJECT
public:
    explicit VDKitSectionLabel(VDKitText text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VDKitText text_;
};

// A row with an optional glyph disc, a title and an optional detail, each in a rectangle its creator
// gives.
class VDKitRow : public VDKitView {
    Q_OBJECT
public:
    struct Layout {
        QRectF disc;
        QRectF title;
        QRectF detail;
    };
    VDKitRow(VDKitApp app, std::optional<VDKitGlyph> glyph, bool on, VDKitText title,
             std::optional<VDKitText> detail, Layout layout, QWidget* parent = nullptr);

    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VDKitApp app_;
    std::optional<VDKitGlyph> glyph_;
    bool on_;
    VDKitText title_;
    std::optional<VDKitText> detail_;
    Layout layout_;
};

// The switch: track and knob as the kit's switch draws them, flipped by a mouse-up inside it. A check
// box for assistive tools.
class VDKitSwitch : public VDKitView, public KitAccessibleElement {
    Q_OBJECT
public:
    VDKitSwitch(bool isOn, VDKitApp app, const QString& label, std::function<void(bool)> onChange,
                QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    // Flips the state, redraws, reports the new state and tells assistive tools.
    void flip();

    QSize sizeHint() const override { return {36, 22}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleLabel() const override { return label_; }
    std::optional<bool> accessibleChecked() const override { return isOn_; }
    bool accessibleActs() const override { return true; }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isOn_;
    VDKitApp app_;
    QString label_;
    std::function<void(bool)> onChange_;
};

// A row of a key chip, a title and a switch at the trailing edge; a mouse-up anywhere in the row flips the
// switch.
class VDKitKeyRow : public VDKitView {
    Q_OBJECT
public:
    // Takes ownership of `toggle`.
    VDKitKeyRow(VDKitText keys, VDKitText title, VDKitSwitch* toggle, QWidget* parent = nullptr);

    VDKitSwitch* toggle() const { return toggle_; }
    QRectF chipRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VDKitText keys_;
    VDKitText title_;
    VDKitSwitch* toggle_;
};

// A capsule button, primary or secondary, with a centred title; pressed while the pointer is held inside
// it, its action runs on a release inside.
class VDKitButton : public VDKitView, public KitAccessibleElement {
    Q_OBJECT
public:
    enum class Variant { primary, secondary };

    VDKitButton(VDKitText title, Variant variant, qreal height, std::function<void()> action,
                QWidget* parent = nullptr);

    bool pressed() const { return pressed_; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleLabel() const override { return title_.string; }
    bool accessibleActs() const override { return true; }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VDKitText title_;
    Variant variant_;
    qreal height_;
    std::function<void()> action_;
    bool pressed_ = false;
};

// A button that highlights while the pointer is over it and runs its action on a release inside it;
// a button named `label` for assistive tools.
class VDKitHoverButton : public VDKitView, public KitAccessibleElement {
    Q_OBJECT
public:
    bool hover() const { return hover_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleLabel() const override { return label_; }
    bool accessibleActs() const override { return true; }
    bool accessiblePress() override;

protected:
    // `clearsHoverOnRelease`: the highlight goes when the action runs, as a menu row's does.
    VDKitHoverButton(const QString& label, std::function<void()> action, bool clearsHoverOnRelease,
                     QWidget* parent);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString label_;
    std::function<void()> action_;
    bool clearsHoverOnRelease_;
    bool hover_ = false;
};

// A round icon button, 24 x 24: a chip oval while hovered, the glyph at 0.58 of the width in inkMuted.
class VDKitIconButton : public VDKitHoverButton {
    Q_OBJECT
public:
    VDKitIconButton(VDKitGlyph glyph, const QString& label, std::function<void()> action,
                    QWidget* parent = nullptr);

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VDKitGlyph glyph_;
};

// A menu row: chip highlight while hovered, an optional glyph at x = 8, the title from x = 33 (8 without a
// glyph) and an optional shortcut 8 points from the right edge.
class VDKitMenuRow : public VDKitHoverButton {
    Q_OBJECT
public:
    VDKitMenuRow(std::optional<VDKitGlyph> glyph, VDKitText title, std::optional<VDKitText> shortcut,
                 std::function<void()> action, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<VDKitGlyph> glyph_;
    VDKitText title_;
    std::optional<VDKitText> shortcut_;
};

} // namespace tw
