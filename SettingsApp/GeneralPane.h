#pragma once

#include <QWidget>

namespace tw {

class AgentLink;

class GeneralPane : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPane(AgentLink& link, QWidget* parent = nullptr);

private:
    AgentLink& link_;
};

} // namespace tw
