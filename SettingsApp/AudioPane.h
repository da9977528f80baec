#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {

class AgentLink;
class PaneStack;
class VDChoiceRows;
class VDGroup;
class VDNote;
class VDSwitchRow;

// A sample rate in kilohertz as the user's locale writes numbers, with at most one fraction digit: 48,
// 44.1 (44,1 in German).
QString kilohertz(double hertz);

// The "audio" page: keeping music in full quality, the microphone that holds the input meanwhile, the
// policy during calls, and a live line on what the current output plays at.
class AudioPane : public QWidget {
    Q_OBJECT
public:
    explicit AudioPane(AgentLink& link, QWidget* parent = nullptr);

    VDSwitchRow* pinRow() const { return pin_; }
    VDGroup* microphoneGroup() const { return microphoneGroup_; }
    VDChoiceRows* microphoneRows() const { return microphones_; }
    VDGroup* callGroup() const { return callGroup_; }
    VDChoiceRows* callRows() const { return calls_; }
    VDNote* note() const { return note_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // A microphone option: the stored UID (none for the built-in microphone) and its title.
    using Microphone = std::pair<std::optional<std::string>, QString>;

    void refresh();
    std::vector<Microphone> microphoneOptions() const;
    VDChoiceRows* microphoneRows(const std::vector<Microphone>& options);
    QString now() const;

    AgentLink& link_;
    PaneStack* stack_;
    VDSwitchRow* pin_;
    VDGroup* microphoneGroup_ = nullptr;
    VDChoiceRows* microphones_ = nullptr;
    // The options `microphones_` was built with: rebuilt only when the link lists others.
    std::vector<Microphone> shownMicrophones_;
    VDGroup* callGroup_;
    VDChoiceRows* calls_;
    VDNote* note_;
};

} // namespace tw
