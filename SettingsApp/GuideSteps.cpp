/*
 * Each function builds one middle step screen from the shared context and returns it as a new
 * widget without a parent.
 */
#include "SettingsApp/GuideHeadphonesStep.h"
#include "SettingsApp/GuidePlayKeyStep.h"
#include "SettingsApp/GuideQualityStep.h"

namespace tw {

QWidget* makeHeadphonesStep(GuideStepContext& context) {
    return new GuideHeadphonesStep(context);
}

QWidget* makeQualityStep(GuideStepContext& context) {
    return new GuideQualityStep(context);
}

QWidget* makePlayKeyStep(GuideStepContext& context) {
    return new GuidePlayKeyStep(context);
}

} // namespace tw
