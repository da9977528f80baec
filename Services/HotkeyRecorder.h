#pragma once

#include "Shared/HotkeyCombo.h"

#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QKeyEvent;
class QLabel;

namespace tw {

class FloatingPanel;
class LocalKeyMonitor;
class ScreenLocator;
class TextInputSources;
class UnicodeText;

// Records a global shortcut for one headphone in a small floating panel: it watches the key presses
// sent to the agent and hands the combination to the caller, or nothing when the user cancels. A
// combination needs ⌘, ⌥ or ⌃; Escape, with any modifiers, cancels.
class HotkeyRecorder {
public:
    using Completion = std::function<void(std::optional<HotkeyCombo>)>;

    static constexpr QSize contentSize{340, 110};

    // The layouts and the text services name keys in the hint; the screens place the panel. All must
    // outlive the recorder.
    HotkeyRecorder(const TextInputSources& layouts, const UnicodeText& unicode, const ScreenLocator& screens);
    // A recording under way ends with nothing.
    ~HotkeyRecorder();
    HotkeyRecorder(const HotkeyRecorder&) = delete;
    HotkeyRecorder& operator=(const HotkeyRecorder&) = delete;

    // Starts a recording for the device called `name`; a recording under way ends with nothing first.
    // `completion` is called exactly once, later, with the recorded shortcut or with none.
    void record(const std::string& name, Completion completion);

    // The panel of the recording under way (also after its close button closed it), or null.
    FloatingPanel* panel() const { return panel_.get(); }
    // The one hint line, shared by every recording.
    QLabel* hint() const { return hint_.get(); }
    bool monitoring() const;

private:
    // True when the key press is swallowed.
    bool keyDown(const QKeyEvent& event);
    void windowWillClose();
    void close(std::optional<HotkeyCombo> result);
    void finish(std::optional<HotkeyCombo> result);

    const TextInputSources& layouts_;
    const UnicodeText& unicode_;
    const ScreenLocator& screens_;
    std::unique_ptr<FloatingPanel> panel_;
    std::unique_ptr<LocalKeyMonitor> monitor_;
    Completion completion_;
    std::unique_ptr<QLabel> hint_;
};

} // namespace tw
