#include "fuzzy/CachedOutputsFuzzyValuesMerger.h"
#include "fuzzy/FuzzyValueSet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Game {

CachedOutputsFuzzyValuesMerger::CachedOutputsFuzzyValuesMerger(std::vector<std::int32_t> outputEnumValues)
    : outputEnumValues(std::move(outputEnumValues)) {
    duplicateOutputs.reserve(this->outputEnumValues.size());
    for (const std::int32_t variable : this->outputEnumValues) {
        const auto [list, added] = duplicateOutputs.try_emplace(variable);
        if (!added)
            throw std::invalid_argument("CachedOutputsFuzzyValuesMerger: output variable " +
                                        std::to_string(variable) + " is listed twice");
        list->second.reserve(10);
    }
}

void CachedOutputsFuzzyValuesMerger::MergeValues(const std::vector<FuzzyValue>& values,
                                                 FuzzyValueSet& mergedOutputs) {
    for (const FuzzyValue& value : values) {
        if (!(value.membershipDegree > 0.0f)) continue;
        const auto list = duplicateOutputs.find(value.linguisticVariable);
        if (list == duplicateOutputs.end()) {
            // Leave the lists as they were before this call.
            for (auto& [variable, pending] : duplicateOutputs)
                pending.clear();
            throw std::out_of_range("CachedOutputsFuzzyValuesMerger: variable " +
                                    std::to_string(value.linguisticVariable) + " is not an output variable");
        }
        list->second.push_back(value);
    }
    for (const std::int32_t variable : outputEnumValues) {
        std::vector<FuzzyValue>& list = duplicateOutputs.find(variable)->second;
        float degree = 0.0f;
        for (const FuzzyValue& value : list)
            degree = std::max(degree, value.membershipDegree);
        mergedOutputs.Set(FuzzyValue(variable, degree));
        list.clear();
    }
}

} // namespace Game
