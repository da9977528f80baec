#pragma once

#include <QVariant>

class QWidget;

namespace tw {

// A value that travels down a widget tree: the property as set on the widget or, failing that, on its
// nearest ancestor that sets it; an invalid value when no widget on the chain sets it.
QVariant inheritedProperty(const QWidget* widget, const char* name);

} // namespace tw
