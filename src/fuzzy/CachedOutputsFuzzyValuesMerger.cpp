#include "fuzzy/CachedOutputsFuzzyValuesMerger.h"
#include "fuzzy/FuzzyValueSet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Game {

CachedOutputsFuzzyValuesMerger::CachedOutputsFuzzyValuesMerger(std::vector<std::int32_t> outputEnumValues)
    : outputEnumValues(std::move(outputEnumValues)), _greatest(this->outputEnumValues.size(), 0.0f) {
    for (auto variable = this->outputEnumValues.begin(); variable != this->outputEnumValues.end(); ++variable)
        if (std::find(this->outputEnumValues.begin(), variable, *variable) != variable)
            throw std::invalid_argument("CachedOutputsFuzzyValuesMerger: output variable " +
                                        std::to_string(*variable) + " is listed twice");
}

void CachedOutputsFuzzyValuesMerger::MergeValues(const std::vector<FuzzyValue>& values,
                                                 FuzzyValueSet& mergedOutputs) {
    const std::size_t count = outputEnumValues.size();
    // Few outputs, as usual, keep their maxima on the stack: zeroing a fixed size takes two stores, not a
    // call to memset whose wide stores the first maxima would then wait for.
    float few[SMALL] = {};
    float* greatest = few;
    if (count > SMALL) {
        greatest = _greatest.data();
        for (std::size_t slot = 0; slot < count; ++slot)
            greatest[slot] = 0.0f;
    }
    if (_slots.size() < values.size()) _slots.resize(values.size(), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const FuzzyValue& value = values[i];
        std::size_t slot = _slots[i];
        if (slot >= count || outputEnumValues[slot] != value.linguisticVariable) [[unlikely]] {
            slot = static_cast<std::size_t>(
                std::find(outputEnumValues.begin(), outputEnumValues.end(), value.linguisticVariable) -
                outputEnumValues.begin());
            if (slot == count) {
                // Outputs of degree 0 (or NaN) are skipped whatever their variable.
                if (value.membershipDegree > 0.0f)
                    throw std::out_of_range("CachedOutputsFuzzyValuesMerger: variable " +
                                            std::to_string(value.linguisticVariable) +
                                            " is not an output variable");
                continue;
            }
            _slots[i] = static_cast<std::uint32_t>(slot);
        }
        // std::max keeps the first argument for a NaN second, and never goes below the initial 0.
        greatest[slot] = std::max(greatest[slot], value.membershipDegree);
    }
    for (std::size_t slot = 0; slot < count; ++slot)
        mergedOutputs.Set(FuzzyValue(outputEnumValues[slot], greatest[slot]));
}

} // namespace Game
