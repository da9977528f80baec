#include "MediaKeysPane.h"

#include "AgentLink.h"

namespace tw {

MediaKeysPane::MediaKeysPane(AgentLink& link, QWidget* parent) : QWidget(parent), link_(link) {}

} // namespace tw
