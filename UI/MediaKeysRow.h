#pragma once

#include <QString>

class QMenu;

namespace tw {

class Services;

// The status panel's row for the media keys: the switch that lets the agent take play/pause, next and
// previous, a line that says where the keys go now, the way to the Accessibility permission the event tap
// needs, and the options menu (pause, and what play does while nothing plays).
class MediaKeysRow {
public:
    // The status line, from the settings and the tap as they are now.
    static QString detail(const Services& s);
    // Appends the options to a menu that is built fresh for each opening.
    static void fillOptions(QMenu& menu, Services& s);
};

} // namespace tw
