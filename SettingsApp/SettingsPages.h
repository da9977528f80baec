#pragma once

#include "Verdel/VDSettingsPage.h"

#include <vector>

namespace tw {

class AgentLink;

// The settings window's pages, in sidebar order: General, Headphones, Audio, Media Keys.
namespace SettingsPages {

// Every page builds its pane around `link`, which must outlive the pages.
std::vector<VDSettingsPage> make(AgentLink& link);

} // namespace SettingsPages

} // namespace tw
