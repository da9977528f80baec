#pragma once

#include "Shared/HotkeyCombo.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace tw {

class LocalKeyMonitor;
class TextInputSources;
class UnicodeText;
class VDButton;
class VDIconButton;

// Shows a headphone's global shortcut and records a new one: a button that reads "Record", the
// shortcut's symbols or, while recording, a prompt; and beside a set shortcut a clear button. While it
// records it sees every key press of the program first and swallows it; the first key pressed with ⌘, ⌥
// or ⌃ goes to `onChange`. It stores nothing itself: the owner stores and hands the new combination back
// with `setCombo`.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    using OnChange = std::function<void(std::optional<HotkeyCombo>)>;

    static constexpr int spacing = 4;

    // `layouts` and `unicode` name the keys; they must outlive the recorder.
    ShortcutRecorder(std::optional<HotkeyCombo> combo, OnChange onChange, const TextInputSources& layouts,
                     const UnicodeText& unicode, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    std::optional<HotkeyCombo> combo() const { return combo_; }
    void setCombo(std::optional<HotkeyCombo> combo);

    bool recording() const { return recording_; }
    const std::optional<QString>& hint() const { return hint_; }
    bool monitoring() const;

    VDButton* button() const { return button_; }
    VDIconButton* clearButton() const { return clear_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void stop();
    bool keyDown(const QKeyEvent& event);
    void refresh();

    std::optional<HotkeyCombo> combo_;
    OnChange onChange_;
    const TextInputSources& layouts_;
    const UnicodeText& unicode_;
    bool recording_ = false;
    std::optional<QString> hint_;
    std::unique_ptr<LocalKeyMonitor> monitor_;
    VDButton* button_;
    VDIconButton* clear_;
};

} // namespace tw
