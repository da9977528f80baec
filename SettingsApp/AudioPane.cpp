#include "AudioPane.h"

#include "AgentLink.h"

namespace tw {

AudioPane::AudioPane(AgentLink& link, QWidget* parent) : QWidget(parent), link_(link) {}

} // namespace tw
