#include "SettingsApp/ShortcutRecorder.h"

#include "Verdel/KeyEventCombo.h"
#include "Verdel/LocalKeyMonitor.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDIconButton.h"

#include <QBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPointer>

namespace tw {

namespace {

VDButtonStyle buttonStyle(bool recording) {
    return VDButtonStyle(recording ? VDButtonStyle::Variant::primary : VDButtonStyle::Variant::secondary,
                         VDButtonStyle::Size::xs, false);
}

} // namespace

ShortcutRecorder::ShortcutRecorder(std::optional<HotkeyCombo> combo, OnChange onChange,
                                   const TextInputSources& layouts, const UnicodeText& unicode,
                                   QWidget* parent)
    : QWidget(parent), combo_(combo), onChange_(std::move(onChange)), layouts_(layouts), unicode_(unicode),
      monitor_(std::make_unique<LocalKeyMonitor>([this](const QKeyEvent& event) { return keyDown(event); })),
      button_(new VDButton(QString(), buttonStyle(false),
                           [this] {
                               if (recording_)
                                   stop();
                               else
                                   start();
                           })),
      clear_(new VDIconButton(GlyphName::close, QStringLiteral("Clear shortcut"), 24, [this] {
          if (onChange_)
              onChange_(std::nullopt);
      })) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    line->addWidget(button_, 0, Qt::AlignVCenter);
    line->addWidget(clear_, 0, Qt::AlignVCenter);
    refresh();
}

ShortcutRecorder::~ShortcutRecorder() {
    stop();
    // The recorder may go while its own handler runs (an owner that rebuilds on the change); the monitor
    // is still on the stack then.
    monitor_.release()->deleteLater();
}

void ShortcutRecorder::setCombo(std::optional<HotkeyCombo> combo) {
    if (combo == combo_)
        return;
    combo_ = combo;
    refresh();
}

bool ShortcutRecorder::monitoring() const {
    return monitor_->installed();
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
    // Leaving the page or the device; a window merely minimised keeps recording.
    if (!event->spontaneous())
        stop();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::start() {
    recording_ = true;
    hint_.reset();
    monitor_->install();
    refresh();
}

void ShortcutRecorder::stop() {
    recording_ = false;
    monitor_->remove();
    refresh();
}

bool ShortcutRecorder::keyDown(const QKeyEvent& event) {
    // Every key press is swallowed while recording, whatever becomes of it.
    const std::optional<HotkeyCombo> combo = hotkeyCombo(event);
    if (combo && combo->keyCode == HotkeyCombo::escapeKeyCode) {
        stop();
        return true;
    }
    // A modifier pressed alone is no key-down on the Mac; a key the mapping has no code for cannot be
    // saved under a code of its own. Neither is an answer.
    if (isModifierKey(event.key()) || !combo)
        return true;
    if (combo->modifiers & HotkeyCombo::requiredModifiers) {
        QPointer<ShortcutRecorder> alive(this);
        const OnChange onChange = onChange_;
        if (onChange)
            onChange(*combo);
        if (alive)
            stop();
        return true;
    }
    hint_ = QStringLiteral("Add ⌘, ⌥ or ⌃");
    refresh();
    return true;
}

void ShortcutRecorder::refresh() {
    QString title;
    if (recording_)
        title = hint_ ? *hint_ : QStringLiteral("Type shortcut…");
    else
        title =
            combo_ ? QString::fromStdString(combo_->display(layouts_, unicode_)) : QStringLiteral("Record");
    button_->setText(title);
    button_->setButtonStyle(buttonStyle(recording_));
    clear_->setVisible(combo_ && !recording_);
}

} // namespace tw
