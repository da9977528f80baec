#pragma once

#include <QPoint>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tw {

// A rectangle given the AppKit way inside `container` (its origin at the container's bottom left, y growing
// upward), in Qt's coordinates (origin at the top left, y growing downward) of the container's own space.
QRect fromAppKit(const QRect& rect, const QRect& container);

// Where the mouse is and which screens there are, in Qt's global coordinates. The desktop answers it;
// a test chooses its own screens.
class ScreenLocator {
public:
    struct Screen {
        QRect frame;
        // Without the menu bar and the Dock.
        QRect visibleFrame;
        bool operator==(const Screen&) const = default;
    };

    virtual ~ScreenLocator() = default;
    virtual QPoint mouseLocation() const = 0;
    // The main screen first.
    virtual std::vector<Screen> screens() const = 0;

    // The first screen whose frame holds the mouse, else the main screen; none without screens.
    std::optional<Screen> screenWithMouse() const;
    std::optional<Screen> mainScreen() const;
};

// The screens Qt knows, the primary one first, and the cursor's position.
class QtScreenLocator : public ScreenLocator {
public:
    QPoint mouseLocation() const override;
    std::vector<Screen> screens() const override;
};

// A small floating window standing in for a platform panel. What Qt can do, it does: the title bar and
// close button or none, staying above other windows, showing without taking the activation, the alpha
// value and its fades. What it cannot do it keeps in `traits`, so that tests can see it, except that a
// panel that closes on a click in another program closes when it loses the activation instead.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    // Window levels.
    static constexpr int normalLevel = 0;
    static constexpr int floatingLevel = 3;
    static constexpr int statusLevel = 25;
    static constexpr int popUpMenuLevel = 101;
    // Collection behaviour bits.
    static constexpr std::uint32_t canJoinAllSpaces = 1u << 0;
    static constexpr std::uint32_t transient = 1u << 3;
    static constexpr std::uint32_t fullScreenAuxiliary = 1u << 8;

    enum class Style {
        // A title bar with a close button; it takes the activation when made key.
        titledClosable,
        // No title bar and no border; it never takes the activation.
        nonactivatingBorderless,
    };

    struct Traits {
        int level = normalLevel;
        std::uint32_t collectionBehavior = 0;
        // A panel hides while its program is inactive unless told otherwise.
        bool hidesOnDeactivate = true;
        bool acceptsFirstMouse = false;
        bool closesOnOutsideClick = false;
        bool operator==(const Traits&) const = default;
    };

    FloatingPanel(Style style, Traits traits, QSize contentSize);

    Style style() const { return style_; }
    const Traits& traits() const { return traits_; }
    bool nonActivating() const { return style_ == Style::nonactivatingBorderless; }

    // Activates the program, shows the panel in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Shows the panel in front without activating anything.
    void orderFrontRegardless();
    void orderOut();

    qreal alphaValue() const { return alpha_; }
    void setAlphaValue(qreal alpha);
    // Animates the alpha value to `alpha` over `seconds` (at once when zero), then calls `done`. A fade
    // under way is replaced; its `done` is not called.
    void animateAlpha(qreal alpha, double seconds, std::function<void()> done = {});
    // The fade under way or last run; a test can step its time.
    QVariantAnimation& fade() { return fade_; }

    // The window delegate's "will close": called when the panel is closed, by its close button or by a
    // program's close().
    std::function<void()> onWillClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Style style_;
    Traits traits_;
    QVariantAnimation fade_;
    std::function<void()> fadeDone_;
    bool wasActive_ = false;
    qreal alpha_ = 1.0;
};

} // namespace tw
