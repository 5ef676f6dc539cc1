#pragma once

#include "fuzzy/FuzzyInterfaces.h"
#include "fuzzy/FuzzyRule.h"
#include "fuzzy/FuzzySet.h"
#include "fuzzy/FuzzyValueSet.h"

#include <memory>

namespace Game {

// Rules with the output terms they name, and the three strategies that turn input degrees into one crisp
// output: evaluate every rule, merge the outputs per output variable, defuzzify. The strategies, the
// output value set and the evaluator's and merger's buffers are kept, so evaluating again allocates nothing.
class FuzzyRuleSet {
public:
    // Shares `rules` (later changes to the list are seen here). Throws std::invalid_argument naming an
    // absent argument.
    FuzzyRuleSet(std::shared_ptr<FuzzySet> varSet, std::shared_ptr<FuzzyRuleList> rules,
                 std::shared_ptr<IRuleEvaluator> ruleEvaluator,
                 std::shared_ptr<IFuzzyValuesMerger> outputsMerger, std::shared_ptr<IDefuzzer> defuzzer);
    // Copies `rules`; a RuleEvaluator, and a CachedOutputsFuzzyValuesMerger and a MaxAvDefuzzer over
    // varSet's variables. Throws std::invalid_argument when `varSet` is absent.
    FuzzyRuleSet(std::shared_ptr<FuzzySet> varSet, const FuzzyRuleList& rules);
    // No output variables and no rules.
    FuzzyRuleSet();
    explicit FuzzyRuleSet(std::shared_ptr<FuzzySet> varSet);
    explicit FuzzyRuleSet(const FuzzyRuleList& rules);

    // Throws std::invalid_argument for an absent rule; Add(rules) then appends none of them.
    void Add(std::shared_ptr<FuzzyRule> rule);
    void Add(const FuzzyRuleList& rules);

    // The crisp output, or a quiet NaN (evaluating nothing) when an output variable has no FuzzyVariable.
    // Errors of the strategies (an output variable the merger does not list) pass through.
    float Evaluate(const FuzzyValueSet& inputValueSet);

    const std::shared_ptr<FuzzySet>& OutputVarSet() const { return _outputVarSet; }
    const std::shared_ptr<FuzzyValueSet>& OutputValueSet() const { return _outputValueSet; }
    const std::shared_ptr<IRuleEvaluator>& RuleEvaluator() const { return _ruleEvaluator; }
    const std::shared_ptr<IFuzzyValuesMerger>& OutputsMerger() const { return _outputsMerger; }
    const std::shared_ptr<IDefuzzer>& Defuzzer() const { return _defuzzer; }
    // Each throws std::invalid_argument when `value` is absent.
    void SetRuleEvaluator(std::shared_ptr<IRuleEvaluator> value);
    void SetOutputsMerger(std::shared_ptr<IFuzzyValuesMerger> value);
    void SetDefuzzer(std::shared_ptr<IDefuzzer> value);

    std::shared_ptr<FuzzyRuleList> rules;

private:
    // Whether the strategies are the built-in three, which Evaluate then calls directly. Set whenever a
    // strategy changes.
    void ClassifyStrategies();

    bool _builtIn = false;
    std::shared_ptr<FuzzySet> _outputVarSet;
    std::shared_ptr<FuzzyValueSet> _outputValueSet;
    std::shared_ptr<IRuleEvaluator> _ruleEvaluator;
    std::shared_ptr<IFuzzyValuesMerger> _outputsMerger;
    std::shared_ptr<IDefuzzer> _defuzzer;
};

} // namespace Game
