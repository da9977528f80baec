/*
 * Runs one shortcut recording at a time. record() builds a titled panel holding an instruction and
 * the shared hint, centres it on the main screen, shows it, and installs a local key monitor that
 * feeds keyDown(). keyDown() cancels on Escape, rewrites the hint for an unusable press, or ends
 * with the combination. Every end passes through close(), which takes the panel, and then
 * finish(), which removes the monitor and calls the completion at most once. The panel's close
 * button instead reaches finish() through onWillClose and leaves the panel owned until the next
 * close().
 */
#include "Services/HotkeyRecorder.h"

#include "Services/FloatingPanel.h"
#include "Verdel/Appearance.h"
#include "Verdel/KeyEventCombo.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/LocalKeyMonitor.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <utility>

namespace tw {

namespace {

// The label frames convert against this rect: the hint's (20, 16, 300, 20) lands at y = 110 - 16 -
// 20 = 74, and the instruction's at 110 - 46 - 44 = 20.
const QRect contentRect(QPoint(0, 0), HotkeyRecorder::contentSize);
// Where the labels sit, given the AppKit way (origin at the content's bottom left).
const QRect instructionFrame(20, 46, 300, 44);
const QRect hintFrame(20, 16, 300, 20);

// The system's window, label and secondary-label colours, which follow the appearance.
void applySystemColors(QWidget* panel, QLabel* hint) {
    const bool dark = isDark(Appearance::of(panel));
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, dark ? QColor(50, 50, 50) : QColor(236, 236, 236));
    palette.setColor(QPalette::WindowText, dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217));
    panel->setPalette(palette);
    QPalette secondary = hint->palette();
    secondary.setColor(QPalette::WindowText, dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128));
    hint->setPalette(secondary);
}

// Plain text, so a device name containing markup characters shows exactly as typed.
QLabel* label(QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setTextFormat(Qt::PlainText);
    QFont font = text->font();
    font.setPixelSize(13);
    text->setFont(font);
    return text;
}

} // namespace

// The hint starts with no parent and is only lent to each panel; the monitor exists from here on
// but is installed only by record().
HotkeyRecorder::HotkeyRecorder(const TextInputSources& layouts, const UnicodeText& unicode,
                               const ScreenLocator& screens)
    : layouts_(layouts), unicode_(unicode), screens_(screens),
      monitor_(std::make_unique<LocalKeyMonitor>([this](const QKeyEvent& event) { return keyDown(event); })),
      hint_(label(nullptr)) {}

HotkeyRecorder::~HotkeyRecorder() {
    // Taken before close(), which only schedules the panel's deletion; deleting it here does so at
    // once, and the guard is null when there was no panel.
    QPointer<FloatingPanel> last = panel_.get();
    close(std::nullopt);
    // Not inside an event: no need to wait.
    delete last;
}

// True from record() until the recording ends, because record() installs the monitor and finish()
// removes it.
bool HotkeyRecorder::monitoring() const {
    return monitor_->installed();
}

void HotkeyRecorder::record(const std::string& name, Completion completion) {
    // The previous recording's completion gets nothing before the new completion is stored, so it
    // never receives this recording's result.
    close(std::nullopt);
    completion_ = std::move(completion);

    const QString device = QString::fromStdString(name);
    FloatingPanel::Traits traits;
    traits.level = FloatingPanel::floatingLevel;
    auto panel = std::make_unique<FloatingPanel>(FloatingPanel::Style::titledClosable, traits, contentSize);
    panel->setWindowTitle(QStringLiteral("Hotkey for ") + device);
    describeWindow(panel.get(), QAccessible::Dialog);
    // The close button lands here. That ends the recording with nothing but leaves panel_ set, so
    // panel() stays valid until the next close().
    panel->onWillClose = [this] { windowWillClose(); };

    QLabel* instruction = label(panel.get());
    instruction->setObjectName(QStringLiteral("instruction"));
    instruction->setWordWrap(true);
    instruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instruction->setText(QStringLiteral("Press the keys that should connect or disconnect ") + device +
                         QStringLiteral(". Use ⌘, ⌥ or ⌃. Esc cancels."));
    instruction->setGeometry(fromAppKit(instructionFrame, contentRect));

    // The shared hint drops the previous recording's message and moves into the new panel.
    hint_->clear();
    hint_->setParent(panel.get());
    hint_->setGeometry(fromAppKit(hintFrame, contentRect));
    hint_->show();
    applySystemColors(panel.get(), hint_.get());
    // The connection lives as long as the panel. The parent check skips recolouring once the hint
    // has moved on to another panel while this one waits for deletion.
    QObject::connect(&Appearance::shared(), &Appearance::changed, panel.get(),
                     [p = panel.get(), hint = hint_.get()] {
                         if (hint->parent() == p)
                             applySystemColors(p, hint);
                     });

    // Centred in the visible area: with a visible frame of (0, 25, 1440, 875) the panel lands at
    // (550, 407), since (1440 - 340) / 2 = 550 and 25 + 765 / 2 = 407 in integer division. Without
    // a screen it keeps its default place.
    if (auto screen = screens_.mainScreen()) {
        const QRect& visible = screen->visibleFrame;
        panel->setGeometry(QRect(visible.x() + (visible.width() - contentSize.width()) / 2,
                                 visible.y() + (visible.height() - contentSize.height()) / 2,
                                 contentSize.width(), contentSize.height()));
    }
    panel_ = std::move(panel);
    panel_->makeKeyAndOrderFront();
    monitor_->install();
}

bool HotkeyRecorder::keyDown(const QKeyEvent& event) {
    // A modifier pressed alone passes through unswallowed, so the combination can build up; every
    // other key is swallowed.
    if (isModifierKey(event.key()))
        return false;
    const std::optional<HotkeyCombo> combo = hotkeyCombo(event);
    if (combo && combo->keyCode == HotkeyCombo::escapeKeyCode) {
        close(std::nullopt);
        return true;
    }
    if (!combo) {
        // A key with no Mac key code is never saved under a wrong one.
        hint_->setText(QStringLiteral("That key can't be recorded; press another."));
        return true;
    }
    // A press such as Shift+K only rewrites the hint, and the recording stays open.
    if (!(combo->modifiers & HotkeyCombo::requiredModifiers)) {
        hint_->setText(QStringLiteral("Add ⌘, ⌥ or ⌃ to ") +
                       QString::fromStdString(combo->display(layouts_, unicode_)));
        return true;
    }
    close(combo);
    return true;
}

void HotkeyRecorder::windowWillClose() {
    finish(std::nullopt);
}

void HotkeyRecorder::close(std::optional<HotkeyCombo> result) {
    // Taken first: a completion that starts a new recording keeps its own panel.
    std::unique_ptr<FloatingPanel> panel = std::move(panel_);
    finish(result);
    if (!panel)
        return;
    // Cleared so that this panel's own close event cannot reach windowWillClose. Otherwise it
    // could end a new recording that the completion just started.
    panel->onWillClose = nullptr;
    // The hint outlives every panel.
    if (hint_->parentWidget() == panel.get()) {
        hint_->hide();
        hint_->setParent(nullptr);
    }
    panel->close();
    // The key press that ended the recording may still be on its way through the panel.
    panel.release()->deleteLater();
}

void HotkeyRecorder::finish(std::optional<HotkeyCombo> result) {
    // A second call finds completion_ empty and calls nothing, which keeps the completion to one
    // call.
    monitor_->remove();
    if (auto completion = std::exchange(completion_, nullptr))
        completion(result);
}

} // namespace tw
