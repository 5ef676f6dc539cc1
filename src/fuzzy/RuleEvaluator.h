#pragma once

#include "fuzzy/FuzzyInterfaces.h"
#include "fuzzy/FuzzyRule.h"

#include <cstddef>

#include <vector>

namespace Game {

// Evaluates every rule into one array that lives as long as the evaluator.
class RuleEvaluator : public IRuleEvaluator {
public:
    // Entry i is rule i's output. With fewer rules than a previous call the array keeps its length and the
    // entries past the rules have degree 0, which the merger skips.
    const std::vector<FuzzyValue>& EvaluateRules(const FuzzyRuleList& rules,
                                                 const FuzzyValueSet& inputValueSet) override;
    // The same, handing each output to `each(i, output)` as soon as it is made.
    template <class Each>
    const std::vector<FuzzyValue>& EvaluateRules(const FuzzyRuleList& rules,
                                                 const FuzzyValueSet& inputValueSet, Each&& each) {
        const std::size_t n = rules.size();
        if (ruleOutputs.size() >= n) {
            for (FuzzyValue& output : ruleOutputs)
                output.membershipDegree = 0.0f;
        } else {
            ruleOutputs.assign(n, FuzzyValue());
        }
        for (std::size_t i = 0; i < n; ++i) {
            const FuzzyRule* rule = rules[i].get();
            if (!rule) ThrowAbsent(i);
            ruleOutputs[i] = rule->Evaluate(inputValueSet);
            each(i, ruleOutputs[i]);
        }
        return ruleOutputs;
    }

    std::vector<FuzzyValue> ruleOutputs;

private:
    [[noreturn]] static void ThrowAbsent(std::size_t rule);
};

} // namespace Game
