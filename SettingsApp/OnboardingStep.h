#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tw {

// The welcome guide's five screens, in order.
enum class OnboardingStep : int { welcome = 0, headphones = 1, quality = 2, playKey = 3, done = 4 };

inline constexpr std::array<OnboardingStep, 5> allOnboardingSteps = {
    OnboardingStep::welcome, OnboardingStep::headphones, OnboardingStep::quality, OnboardingStep::playKey,
    OnboardingStep::done};

// The step with this raw value; none outside 0 to 4.
std::optional<OnboardingStep> onboardingStep(std::int64_t rawValue);
// The step's short name, for the step list and the kicker: "Welcome", "Headphones", "Quality", "Play key",
// "Done".
std::string label(OnboardingStep step);

} // namespace tw
