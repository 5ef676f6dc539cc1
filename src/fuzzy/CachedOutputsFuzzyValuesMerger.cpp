/*
 * Reduces a list of rule outputs to one degree per output variable by keeping the greatest. Each
 * call resets the running maxima, folds in every value, and writes the results only after the
 * whole list has been accepted. The maxima are a member reused between calls, so one merger must
 * not run two merges at once.
 */
#include "fuzzy/CachedOutputsFuzzyValuesMerger.h"
#include "fuzzy/FuzzyValueSet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Game {

// The parameter has the member's name and is already moved from, so the code reads the member
// through this->. The member is declared before _greatest and so is ready to give its size.
CachedOutputsFuzzyValuesMerger::CachedOutputsFuzzyValuesMerger(std::vector<std::int32_t> outputEnumValues)
    : outputEnumValues(std::move(outputEnumValues)), _greatest(this->outputEnumValues.size(), 0.0f) {
    for (auto variable = this->outputEnumValues.begin(); variable != this->outputEnumValues.end(); ++variable)
        if (std::find(this->outputEnumValues.begin(), variable, *variable) != variable)
            throw std::invalid_argument("CachedOutputsFuzzyValuesMerger: output variable " +
                                        std::to_string(*variable) + " is listed twice");
}

void CachedOutputsFuzzyValuesMerger::MergeValues(const std::vector<FuzzyValue>& values,
                                                 FuzzyValueSet& mergedOutputs) {
    // Clears what the previous call left, which would otherwise count as outputs of this one.
    std::fill(_greatest.begin(), _greatest.end(), 0.0f);
    const std::size_t count = outputEnumValues.size();
    for (const FuzzyValue& value : values) {
        std::size_t slot = 0;
        while (slot < count && outputEnumValues[slot] != value.linguisticVariable)
            ++slot;
        if (slot == count) {
            // Outputs of degree 0 (or NaN) are skipped whatever their variable.
            if (value.membershipDegree > 0.0f)
                throw std::out_of_range("CachedOutputsFuzzyValuesMerger: variable " +
                                        std::to_string(value.linguisticVariable) +
                                        " is not an output variable");
            continue;
        }
        // std::max keeps the first argument for a NaN second, and never goes below the initial 0.
        _greatest[slot] = std::max(_greatest[slot], value.membershipDegree);
    }
    // Degrees 0.2 and 0.7 for one variable are written as a single 0.7; a listed variable without
    // outputs is written as 0.
    for (std::size_t slot = 0; slot < count; ++slot)
        mergedOutputs.Set(FuzzyValue(outputEnumValues[slot], _greatest[slot]));
}

} // namespace Game
