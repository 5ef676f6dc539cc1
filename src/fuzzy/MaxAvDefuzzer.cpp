#include "fuzzy/MaxAvDefuzzer.h"
#include "fuzzy/FuzzySet.h"
#include "fuzzy/FuzzyValueSet.h"

#include <stdexcept>
#include <string>

namespace Game {

template <class DegreeOf>
float MaxAvDefuzzer::Average(const FuzzySet& outputVariableSet, DegreeOf&& degreeOf) const {
    float sum = 0.0f;
    float total = 0.0f;
    for (std::size_t slot = 0; slot < outputEnumValues.size(); ++slot) {
        const float degree = degreeOf(slot);
        if (!(degree > 0.0f)) continue;
        const std::int32_t variable = outputEnumValues[slot];
        const std::shared_ptr<FuzzyVariable>& term = outputVariableSet.Get(variable);
        if (!term)
            throw std::invalid_argument("MaxAvDefuzzer: output variable " + std::to_string(variable) +
                                        " has no FuzzyVariable");
        sum += term->RepresentativeValue() * degree;
        total += degree;
    }
    return total == 0.0f ? 0.0f : sum / total;
}

float MaxAvDefuzzer::Defuzze(const FuzzySet& outputVariableSet, const FuzzyValueSet& fuzzyValues) {
    return Average(outputVariableSet, [&](std::size_t slot) {
        return fuzzyValues.Get(outputEnumValues[slot]).membershipDegree;
    });
}

float MaxAvDefuzzer::Defuzze(const FuzzySet& outputVariableSet, const std::vector<float>& degrees) const {
    return Average(outputVariableSet, [&](std::size_t slot) { return degrees[slot]; });
}

} // namespace Game
