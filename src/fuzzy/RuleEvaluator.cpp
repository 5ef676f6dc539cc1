#include "fuzzy/RuleEvaluator.h"
#include "fuzzy/FuzzyRule.h"

#include <stdexcept>
#include <string>

namespace Game {

const std::vector<FuzzyValue>& RuleEvaluator::EvaluateRules(const FuzzyRuleList& rules,
                                                            const FuzzyValueSet& inputValueSet) {
    const std::size_t n = rules.size();
    if (ruleOutputs.size() >= n) {
        for (FuzzyValue& output : ruleOutputs)
            output.membershipDegree = 0.0f;
    } else {
        ruleOutputs.assign(n, FuzzyValue());
    }
    // Most rules read a variable or two straight from the input's degrees; the others may call a script,
    // which may change the input set, so the degrees are read again after them.
    FuzzyDirectDegrees degrees = inputValueSet.container.Direct();
    for (std::size_t i = 0; i < n; ++i) {
        const FuzzyRule* rule = rules[i].get();
        if (!rule) throw std::invalid_argument("RuleEvaluator: rule " + std::to_string(i) + " is absent");
        FuzzyValue output;
        if (rule->QuickEvaluate(degrees, output)) [[likely]] {
            ruleOutputs[i] = output;
            continue;
        }
        ruleOutputs[i] = rule->Evaluate(inputValueSet);
        degrees = inputValueSet.container.Direct();
    }
    return ruleOutputs;
}

} // namespace Game
