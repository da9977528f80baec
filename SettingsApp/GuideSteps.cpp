#include "GuideStepContext.h"

#include <QWidget>

namespace tw {

// Placeholders until the steps are built.
QWidget* makeHeadphonesStep(GuideStepContext&) {
    return new QWidget;
}
QWidget* makeQualityStep(GuideStepContext&) {
    return new QWidget;
}
QWidget* makePlayKeyStep(GuideStepContext&) {
    return new QWidget;
}

} // namespace tw
