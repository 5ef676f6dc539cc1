#pragma once

#include "fuzzy/FuzzyInterfaces.h"

#include <vector>

namespace Game {

// Evaluates every rule into one array that lives as long as the evaluator.
class RuleEvaluator : public IRuleEvaluator {
public:
    // Entry i is rule i's output. With fewer rules than a previous call the array keeps its length and the
    // entries past the rules have degree 0, which the merger skips. Rules added while it runs wait for the
    // next call; when a rule shrinks the list in place the walk stops at its end.
    const std::vector<FuzzyValue>& EvaluateRules(const FuzzyRuleList& rules,
                                                 const FuzzyValueSet& inputValueSet) override;

    std::vector<FuzzyValue> ruleOutputs;
};

} // namespace Game
