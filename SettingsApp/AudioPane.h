#pragma once

#include <QWidget>

namespace tw {

class AgentLink;

class AudioPane : public QWidget {
    Q_OBJECT
public:
    explicit AudioPane(AgentLink& link, QWidget* parent = nullptr);

private:
    AgentLink& link_;
};

} // namespace tw
