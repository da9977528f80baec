#pragma once

#include <QWidget>

namespace tw {

class AgentLink;

class MediaKeysPane : public QWidget {
    Q_OBJECT
public:
    explicit MediaKeysPane(AgentLink& link, QWidget* parent = nullptr);

private:
    AgentLink& link_;
};

} // namespace tw
