#pragma once

#include "fuzzy/FuzzyInterfaces.h"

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

private:
    static constexpr std::size_t SMALL = 8;

    // The slot of the variable of the value at position i, remembered for the next call; the number of
    // slots for an unlisted variable of degree 0 or NaN. Throws for one of a positive degree.
    std::size_t FindSlot(std::size_t i, const FuzzyValue& value);

    // The greatest degree so far, slot by slot with outputEnumValues, for more than SMALL outputs.
    std::vector<float> _greatest;
    // For each position of the values, the slot its variable had last time: rules keep their outputs, so
    // this spares the search on every evaluation.
    std::vector<std::uint32_t> _slots;
};

} // namespace Game
