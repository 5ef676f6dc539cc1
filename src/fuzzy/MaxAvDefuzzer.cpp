/*
 * Computes a weighted average in one pass over the listed output variables: representative values
 * 10 and 20 with degrees 0.25 and 0.75 give (2.5 + 15) / 1 = 17.5.
 */
#include "fuzzy/MaxAvDefuzzer.h"
#include "fuzzy/FuzzySet.h"
#include "fuzzy/FuzzyValueSet.h"

#include <stdexcept>
#include <string>

namespace Game {

void MaxAvDefuzzer::ThrowUnset(std::int32_t variable) {
    throw std::invalid_argument("MaxAvDefuzzer: output variable " + std::to_string(variable) +
                                " has no FuzzyVariable");
}

float MaxAvDefuzzer::Defuzze(const FuzzySet& outputVariableSet, const FuzzyValueSet& fuzzyValues) {
    float sum = 0.0f;
    float total = 0.0f;
    for (const std::int32_t variable : outputEnumValues) {
        const float degree = fuzzyValues.Degree(variable);
        // Also skips a NaN degree. Coming before the lookup, it lets a term without a positive
        // degree be unset or unlisted without an exception.
        if (!(degree > 0.0f)) continue;
        const std::shared_ptr<FuzzyVariable>& term = outputVariableSet.Get(variable);
        if (!term) ThrowUnset(variable);
        sum += term->RepresentativeValue() * degree;
        total += degree;
    }
    return total == 0.0f ? 0.0f : sum / total;
}

} // namespace Game
