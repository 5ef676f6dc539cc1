#pragma once

#include "fuzzy/FuzzyInterfaces.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Game {

// Merges rule outputs by maximum per output variable. The per-variable state is made once for the listed
// variables: a running maximum, which gives what keeping each variable's outputs and taking their greatest
// degree gives, without branching on degrees that change unpredictably from one evaluation to the next.
class CachedOutputsFuzzyValuesMerger : public IFuzzyValuesMerger {
public:
    // Throws std::invalid_argument when a number is listed twice.
    explicit CachedOutputsFuzzyValuesMerger(std::vector<std::int32_t> outputEnumValues);

    // Every listed variable gets the greatest positive degree of its outputs, or 0. Throws std::out_of_range
    // for an output with a positive degree whose variable is not listed; `mergedOutputs` is then unchanged.
    void MergeValues(const std::vector<FuzzyValue>& values, FuzzyValueSet& mergedOutputs) override;

    const std::vector<std::int32_t> outputEnumValues;

    // MergeValues in three steps, so that a caller can fold each value in as it is made: Begin for up to
    // `values` values, Fold(i, value) for the value at position i, End as the last step of MergeValues.
    void Begin(std::size_t values);
    void Fold(std::size_t i, const FuzzyValue& value) {
        std::size_t slot = _slots[i];
        if (slot >= _greatest.size() || outputEnumValues[slot] != value.linguisticVariable) [[unlikely]] {
            slot = Find(i, value);
            if (slot == _greatest.size()) return;
        }
        // std::max keeps the first argument for a NaN second, and never goes below the initial 0.
        _greatest[slot] = std::max(_greatest[slot], value.membershipDegree);
    }
    void End(FuzzyValueSet& mergedOutputs);
    // The degrees of the last merge, slot by slot with outputEnumValues: what it wrote into mergedOutputs.
    const std::vector<float>& Merged() const { return _greatest; }

private:
    // The slot of the value's variable, remembered for position i; the number of slots when it is not
    // listed, noting the first such value of a positive degree for End.
    std::size_t Find(std::size_t i, const FuzzyValue& value);

    // The greatest degree so far, slot by slot with outputEnumValues.
    std::vector<float> _greatest;
    // For each position of the values, the slot its variable had last time: rules keep their outputs, so
    // this spares the search on every evaluation.
    std::vector<std::uint32_t> _slots;
    bool _unlisted = false;
    std::int32_t _unlistedVariable = 0;
};

} // namespace Game
