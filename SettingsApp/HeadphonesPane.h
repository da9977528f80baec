#pragma once

#include <QWidget>

namespace tw {

class AgentLink;

class HeadphonesPane : public QWidget {
    Q_OBJECT
public:
    explicit HeadphonesPane(AgentLink& link, QWidget* parent = nullptr);

private:
    AgentLink& link_;
};

} // namespace tw
