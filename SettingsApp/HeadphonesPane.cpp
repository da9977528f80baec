#include "HeadphonesPane.h"

#include "AgentLink.h"

namespace tw {

HeadphonesPane::HeadphonesPane(AgentLink& link, QWidget* parent) : QWidget(parent), link_(link) {}

} // namespace tw
