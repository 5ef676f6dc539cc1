#pragma once

#include "fuzzy/FuzzyInterfaces.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Game {

// Merges rule outputs by maximum per output variable, through lists made once for the listed variables.
class CachedOutputsFuzzyValuesMerger : public IFuzzyValuesMerger {
public:
    // Throws std::invalid_argument when a number is listed twice.
    explicit CachedOutputsFuzzyValuesMerger(std::vector<std::int32_t> outputEnumValues);

    // Every listed variable gets the greatest positive degree of its outputs, or 0. Throws std::out_of_range
    // for an output with a positive degree whose variable is not listed.
    void MergeValues(const std::vector<FuzzyValue>& values, FuzzyValueSet& mergedOutputs) override;

    const std::vector<std::int32_t> outputEnumValues;
    std::unordered_map<std::int32_t, std::vector<FuzzyValue>> duplicateOutputs;
};

} // namespace Game
