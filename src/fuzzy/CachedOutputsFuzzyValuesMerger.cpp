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

std::size_t CachedOutputsFuzzyValuesMerger::FindSlot(std::size_t i, const FuzzyValue& value) {
    const auto slot = static_cast<std::size_t>(
        std::find(outputEnumValues.begin(), outputEnumValues.end(), value.linguisticVariable) -
        outputEnumValues.begin());
    if (slot == outputEnumValues.size()) {
        // Outputs of degree 0 (or NaN) are skipped whatever their variable.
        if (value.membershipDegree > 0.0f)
            throw std::out_of_range("CachedOutputsFuzzyValuesMerger: variable " +
                                    std::to_string(value.linguisticVariable) + " is not an output variable");
        return slot;
    }
    _slots[i] = static_cast<std::uint32_t>(slot);
    return slot;
}

void CachedOutputsFuzzyValuesMerger::MergeValues(const std::vector<FuzzyValue>& values,
                                                 FuzzyValueSet& mergedOutputs) {
    const std::size_t count = outputEnumValues.size();
    // Few outputs, as usual, keep their maxima on the stack: zeroing a fixed size takes two stores, not a
    // call to memset whose wide stores the first maxima would then wait for. And they keep them twice, for
    // the values at even and at odd positions, so that consecutive values of one output do not wait for
    // each other's maximum to be stored. The order does not matter: the maxima start at +0 and grow only to
    // greater values (never -0 or NaN), so the greater of the two is the maximum of all.
    float few[2][SMALL] = {};
    float* even = few[0];
    float* odd = few[1];
    if (count > SMALL) {
        even = odd = _greatest.data();
        for (std::size_t slot = 0; slot < count; ++slot)
            even[slot] = 0.0f;
    }
    if (_slots.size() < values.size()) _slots.resize(values.size(), 0);
    const std::uint32_t* const slots = _slots.data();
    const std::int32_t* const variables = outputEnumValues.data();
    auto fold = [&](std::size_t i, float* greatest) {
        const FuzzyValue& value = values[i];
        std::size_t slot = slots[i];
        if (slot >= count || variables[slot] != value.linguisticVariable) [[unlikely]] {
            slot = FindSlot(i, value);
            if (slot == count) return;
        }
        // std::max keeps the first argument for a NaN second, and never goes below the initial 0.
        greatest[slot] = std::max(greatest[slot], value.membershipDegree);
    };
    std::size_t i = 0;
    for (; i + 1 < values.size(); i += 2) {
        fold(i, even);
        fold(i + 1, odd);
    }
    if (i < values.size()) fold(i, even);
    for (std::size_t slot = 0; slot < count; ++slot)
        mergedOutputs.Set(FuzzyValue(variables[slot], std::max(even[slot], odd[slot])));
}

} // namespace Game
