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
    Begin(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        Fold(i, values[i]);
    End(mergedOutputs);
}

void CachedOutputsFuzzyValuesMerger::Begin(std::size_t values) {
    for (float& greatest : _greatest)
        greatest = 0.0f;
    if (_slots.size() < values) _slots.resize(values, 0);
    _unlisted = false;
}

std::size_t CachedOutputsFuzzyValuesMerger::Find(std::size_t i, const FuzzyValue& value) {
    const std::size_t slot = static_cast<std::size_t>(
        std::find(outputEnumValues.begin(), outputEnumValues.end(), value.linguisticVariable) -
        outputEnumValues.begin());
    if (slot < outputEnumValues.size()) {
        _slots[i] = static_cast<std::uint32_t>(slot);
    } else if (value.membershipDegree > 0.0f && !_unlisted) {
        // Outputs of degree 0 (or NaN) are skipped whatever their variable.
        _unlisted = true;
        _unlistedVariable = value.linguisticVariable;
    }
    return slot;
}

void CachedOutputsFuzzyValuesMerger::End(FuzzyValueSet& mergedOutputs) {
    if (_unlisted)
        throw std::out_of_range("CachedOutputsFuzzyValuesMerger: variable " +
                                std::to_string(_unlistedVariable) + " is not an output variable");
    for (std::size_t slot = 0; slot < outputEnumValues.size(); ++slot)
        mergedOutputs.Set(FuzzyValue(outputEnumValues[slot], _greatest[slot]));
}

} // namespace Game
