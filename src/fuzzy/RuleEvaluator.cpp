#include "fuzzy/RuleEvaluator.h"
#include "fuzzy/FuzzyRule.h"

#include <algorithm>
#include <memory>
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
    // which may change the input set, so the degrees are read again after them. A script may also change
    // the list in place: the rule it runs is held until it returns, and the walk stops at the list's end.
    FuzzyDirectDegrees degrees = inputValueSet.container.Direct();
    std::size_t end = n;
    for (std::size_t i = 0; i < end; ++i) {
        const FuzzyRule* rule = rules[i].get();
        if (!rule) throw std::invalid_argument("RuleEvaluator: rule " + std::to_string(i) + " is absent");
        FuzzyValue output;
        if (rule->QuickEvaluate(degrees, output)) [[likely]] {
            ruleOutputs[i] = output;
            continue;
        }
        const std::shared_ptr<FuzzyRule> held = rules[i];
        ruleOutputs[i] = held->Evaluate(inputValueSet);
        degrees = inputValueSet.container.Direct();
        end = std::min(n, rules.size());
    }
    return ruleOutputs;
}

} // namespace Game
