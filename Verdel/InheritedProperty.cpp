#include "Verdel/InheritedProperty.h"

#include <QWidget>

namespace tw {

QVariant inheritedProperty(const QWidget* widget, const char* name) {
    // Only dynamic properties travel, and few widgets carry any: their names are checked first, since
    // property() would search every class's declared properties at each level of the chain.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->dynamicPropertyNames().contains(name))
            continue;
        QVariant value = w->property(name);
        if (value.isValid())
            return value;
    }
    return {};
}

} // namespace tw
