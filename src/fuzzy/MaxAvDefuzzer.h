#pragma once

#include "fuzzy/FuzzyInterfaces.h"

#include <cstdint>
#include <vector>

namespace Game {

// The average of the output terms' representative values weighted by their degrees.
class MaxAvDefuzzer : public IDefuzzer {
public:
    explicit MaxAvDefuzzer(std::vector<std::int32_t> outputEnumValues)
        : outputEnumValues(std::move(outputEnumValues)) {}

    // 0 when no listed variable has a positive degree. Throws std::out_of_range for a listed number that
    // the set does not list, std::invalid_argument for one without a FuzzyVariable.
    float Defuzze(const FuzzySet& outputVariableSet, const FuzzyValueSet& fuzzyValues) override;

    const std::vector<std::int32_t> outputEnumValues;

private:
    [[noreturn]] static void ThrowUnset(std::int32_t variable);
};

} // namespace Game
