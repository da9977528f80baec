#include "GeneralPane.h"

#include "AgentLink.h"

namespace tw {

GeneralPane::GeneralPane(AgentLink& link, QWidget* parent) : QWidget(parent), link_(link) {}

} // namespace tw
