/*
 * Runs the rules in order into one reused array, so a later call overwrites what an earlier
 * returned reference shows.
 */
#include "fuzzy/RuleEvaluator.h"
#include "fuzzy/FuzzyRule.h"

#include <stdexcept>
#include <string>

namespace Game {

const std::vector<FuzzyValue>& RuleEvaluator::EvaluateRules(const FuzzyRuleList& rules,
                                                            const FuzzyValueSet& inputValueSet) {
    const std::size_t n = rules.size();
    if (ruleOutputs.size() >= n) {
        // Only the degrees are cleared; entries past n keep the rest of their old contents.
        for (FuzzyValue& output : ruleOutputs)
            output.membershipDegree = 0.0f;
    } else {
        ruleOutputs.assign(n, FuzzyValue());
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!rules[i]) throw std::invalid_argument("RuleEvaluator: rule " + std::to_string(i) + " is absent");
        ruleOutputs[i] = rules[i]->Evaluate(inputValueSet);
    }
    return ruleOutputs;
}

} // namespace Game
