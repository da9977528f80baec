/*
 * Turns raw stored values into onboarding steps and names each step.
 */
#include "OnboardingStep.h"

namespace tw {

std::optional<OnboardingStep> onboardingStep(std::int64_t rawValue) {
    // The raw value is checked against the range; for example, 5 or -1 gives none and 3 gives
    // playKey.
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return OnboardingStep(rawValue);
}

std::string label(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome:
        return "Welcome";
    case OnboardingStep::headphones:
        return "Headphones";
    case OnboardingStep::quality:
        return "Quality";
    case OnboardingStep::playKey:
        return "Play key";
    case OnboardingStep::done:
        return "Done";
    }
    return {};
}

} // namespace tw
