#include "fuzzy/RuleEvaluator.h"
#include "fuzzy/FuzzyRule.h"

#include <stdexcept>
#include <string>

namespace Game {

const std::vector<FuzzyValue>& RuleEvaluator::EvaluateRules(const FuzzyRuleList& rules,
                                                            const FuzzyValueSet& inputValueSet) {
    return EvaluateRules(rules, inputValueSet, [](std::size_t, const FuzzyValue&) {});
}

void RuleEvaluator::ThrowAbsent(std::size_t rule) {
    throw std::invalid_argument("RuleEvaluator: rule " + std::to_string(rule) + " is absent");
}

} // namespace Game
