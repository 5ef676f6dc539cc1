#pragma once

#include "fuzzy/FuzzyInterfaces.h"
#include "fuzzy/FuzzyRule.h"
#include "fuzzy/FuzzySet.h"
#include "fuzzy/FuzzyValueSet.h"

#include <memory>
#include <utility>
#include <vector>

namespace Game {

// A rule set's list: shared, replaced by assignment. It also records the evaluations of its rule set under
// way, so that a list or strategy replaced during one is released only when the outermost one ends: the
// evaluations then use them without counting references. Copies share the list and record nothing.
class FuzzyRuleListRef {
public:
    FuzzyRuleListRef(std::shared_ptr<FuzzyRuleList> list) : _list(std::move(list)) {}
    FuzzyRuleListRef(const FuzzyRuleListRef& other) : _list(other._list) {}
    FuzzyRuleListRef& operator=(const FuzzyRuleListRef& other) { return *this = other._list; }
    FuzzyRuleListRef& operator=(std::shared_ptr<FuzzyRuleList> list) {
        Retire(std::exchange(_list, std::move(list)));
        return *this;
    }

    FuzzyRuleList& operator*() const { return *_list; }
    FuzzyRuleList* operator->() const { return _list.get(); }
    FuzzyRuleList* get() const { return _list.get(); }
    explicit operator bool() const { return static_cast<bool>(_list); }
    operator const std::shared_ptr<FuzzyRuleList>&() const { return _list; }

private:
    friend class FuzzyRuleSet;
    // An evaluation under way, on its stack: what it must keep alive if its rule set is destroyed.
    struct Frame {
        Frame* outer;
        // Set on the outermost frame only, allocated by the destroyed set.
        std::vector<std::shared_ptr<void>>* kept;
        bool destroyed;
    };
    void Retire(std::shared_ptr<void> old) {
        if (_innermost) _retired.push_back(std::move(old));
    }

    std::shared_ptr<FuzzyRuleList> _list;
    Frame* _innermost = nullptr;
    std::vector<std::shared_ptr<void>> _retired;
};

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
    // Destroyed during its own evaluation, it hands what that evaluation uses over to it.
    ~FuzzyRuleSet();
    FuzzyRuleSet(const FuzzyRuleSet&) = default;
    // Assigned over during its own evaluation, it retires what that evaluation uses.
    FuzzyRuleSet& operator=(const FuzzyRuleSet& other);

    // Throws std::invalid_argument for an absent rule; Add(rules) then appends none of them.
    void Add(std::shared_ptr<FuzzyRule> rule);
    void Add(const FuzzyRuleList& rules);

    // The crisp output, or a quiet NaN (evaluating nothing) when an output variable has no FuzzyVariable.
    // Errors of the strategies (an output variable the merger does not list) pass through. What it calls
    // may replace the list or a strategy, or destroy this set: it finishes with the list and strategies it
    // began with, kept alive until it returns, and returns their result; the next call sees the change.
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

    FuzzyRuleListRef rules;

private:
    // Whether the strategies are the built-in three, which Evaluate then calls directly. Set whenever a
    // strategy changes.
    void ClassifyStrategies();

    class Evaluation;

    bool _builtIn = false;
    std::shared_ptr<FuzzySet> _outputVarSet;
    std::shared_ptr<FuzzyValueSet> _outputValueSet;
    std::shared_ptr<IRuleEvaluator> _ruleEvaluator;
    std::shared_ptr<IFuzzyValuesMerger> _outputsMerger;
    std::shared_ptr<IDefuzzer> _defuzzer;
};

} // namespace Game
