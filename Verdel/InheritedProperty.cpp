#include "Verdel/InheritedProperty.h"

#include <QWidget>

namespace tw {

QVariant inheritedProperty(const QWidget* widget, const char* name) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant value = w->property(name);
        if (value.isValid())
            return value;
    }
    return {};
}

} // namespace tw
