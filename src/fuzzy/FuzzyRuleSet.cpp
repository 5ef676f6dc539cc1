/*
 * Turns fuzzy input degrees into one crisp number: the rule evaluator gives one output per rule,
 * the merger folds these into one degree per output variable, and the defuzzer reduces those to a
 * float. A flag kept in step with the three strategies lets Evaluate bypass virtual calls. Because
 * called code may change or destroy the rule set in mid-evaluation, running evaluations form a
 * linked list of stack frames, and replaced objects are held until the outermost one ends.
 */
#include "fuzzy/FuzzyRuleSet.h"
#include "fuzzy/CachedOutputsFuzzyValuesMerger.h"
#include "fuzzy/MaxAvDefuzzer.h"
#include "fuzzy/RuleEvaluator.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace Game {

namespace {

// Hands the pointer back so that a check fits inside an initializer or an argument. The operation
// follows the class name directly, as in "FuzzyRuleSet.Add: rule is absent".
template <class T>
std::shared_ptr<T> Required(std::shared_ptr<T> value, const char* operation, const char* argument) {
    if (!value)
        throw std::invalid_argument(std::string("FuzzyRuleSet") + operation + ": " + argument + " is absent");
    return value;
}

// Every argument of the delegation reads varSet, in an unspecified order.
const std::vector<std::int32_t>& OutputsOf(const std::shared_ptr<FuzzySet>& varSet) {
    // The reference outlives the temporary pointer that Required returns, since varSet still owns
    // the set.
    return Required(varSet, "", "varSet")->enumValues;
}

} // namespace

FuzzyRuleSet::FuzzyRuleSet(std::shared_ptr<FuzzySet> varSet, std::shared_ptr<FuzzyRuleList> rules,
                           std::shared_ptr<IRuleEvaluator> ruleEvaluator,
                           std::shared_ptr<IFuzzyValuesMerger> outputsMerger,
                           std::shared_ptr<IDefuzzer> defuzzer)
    : rules(Required(std::move(rules), "", "rules")),
      _outputVarSet(Required(std::move(varSet), "", "varSet")),
      _outputValueSet(std::make_shared<FuzzyValueSet>(10)),
      _ruleEvaluator(Required(std::move(ruleEvaluator), "", "ruleEvaluator")),
      _outputsMerger(Required(std::move(outputsMerger), "", "outputsMerger")),
      _defuzzer(Required(std::move(defuzzer), "", "defuzzer")) {
    // The parameter named rules has been moved from by now, so the loop must read the member.
    for (const std::shared_ptr<FuzzyRule>& rule : *this->rules)
        Required(rule, "", "a rule in rules");
    ClassifyStrategies();
}

void FuzzyRuleSet::ClassifyStrategies() {
    // Exact types only: a subclass may override any of the three.
    const IRuleEvaluator& evaluator = *_ruleEvaluator;
    const IFuzzyValuesMerger& merger = *_outputsMerger;
    const IDefuzzer& defuzzer = *_defuzzer;
    // One foreign strategy is enough to send all three through virtual calls. Evaluate's static
    // casts rely on this flag, so it must match the current strategies whenever one is replaced.
    _builtIn = typeid(evaluator) == typeid(Game::RuleEvaluator) &&
               typeid(merger) == typeid(CachedOutputsFuzzyValuesMerger) &&
               typeid(defuzzer) == typeid(MaxAvDefuzzer);
}

// varSet is not moved, because the other arguments read it too. The list is copied, while the
// rules in it stay shared with the caller. A variable listed twice in the set makes the merger
// throw std::invalid_argument.
FuzzyRuleSet::FuzzyRuleSet(std::shared_ptr<FuzzySet> varSet, const FuzzyRuleList& rules)
    : FuzzyRuleSet(varSet, std::make_shared<FuzzyRuleList>(rules), std::make_shared<Game::RuleEvaluator>(),
                   std::make_shared<CachedOutputsFuzzyValuesMerger>(OutputsOf(varSet)),
                   std::make_shared<MaxAvDefuzzer>(OutputsOf(varSet))) {}

FuzzyRuleSet::FuzzyRuleSet() : FuzzyRuleSet(std::make_shared<FuzzySet>(), FuzzyRuleList()) {}

FuzzyRuleSet::FuzzyRuleSet(std::shared_ptr<FuzzySet> varSet)
    : FuzzyRuleSet(std::move(varSet), FuzzyRuleList()) {}

FuzzyRuleSet::FuzzyRuleSet(const FuzzyRuleList& rules) : FuzzyRuleSet(std::make_shared<FuzzySet>(), rules) {}

void FuzzyRuleSet::Add(std::shared_ptr<FuzzyRule> rule) {
    rules->push_back(Required(std::move(rule), ".Add", "rule"));
}

void FuzzyRuleSet::Add(const FuzzyRuleList& added) {
    // All entries are checked before any is added, so a list of a, null, b throws and adds
    // nothing.
    for (const std::shared_ptr<FuzzyRule>& rule : added)
        Required(rule, ".Add", "a rule in rules");
    if (&added == rules.get()) {
        // Inserting a list into itself reads it while it grows.
        const FuzzyRuleList copy = added;
        rules->insert(rules->end(), copy.begin(), copy.end());
        return;
    }
    rules->insert(rules->end(), added.begin(), added.end());
}

// Links an evaluation into its rule set for its duration, unless the set is destroyed first.
class FuzzyRuleSet::Evaluation {
public:
    explicit Evaluation(FuzzyRuleSet& set) : _rules(set.rules), _frame{_rules._innermost, nullptr, false} {
        _rules._innermost = &_frame;
    }
    ~Evaluation() {
        // The set is gone, so _rules dangles and must not be touched. Only the outermost frame was
        // given a kept list; for inner frames the delete acts on null.
        if (_frame.destroyed) {
            delete _frame.kept;
            return;
        }
        _rules._innermost = _frame.outer;
        // An outer evaluation may still be using retired objects, so only the outermost one
        // releases them.
        if (!_frame.outer && !_rules._retired.empty()) _rules._retired.clear();
    }
    Evaluation(const Evaluation&) = delete;
    Evaluation& operator=(const Evaluation&) = delete;

private:
    FuzzyRuleListRef& _rules;
    FuzzyRuleListRef::Frame _frame;
};

FuzzyRuleSet::~FuzzyRuleSet() {
    FuzzyRuleListRef::Frame* outermost = rules._innermost;
    if (!outermost) return;
    // When evaluation A has led to B and B to C, the walk goes C, B, A: all are marked, and
    // outermost ends at A, the last to unwind.
    for (FuzzyRuleListRef::Frame* frame = outermost; frame; frame = frame->outer) {
        frame->destroyed = true;
        outermost = frame;
    }
    outermost->kept = new std::vector<std::shared_ptr<void>>(std::move(rules._retired));
    // These copies add a reference to each object, so destroying the members after this body does
    // not release what running evaluations still use.
    outermost->kept->insert(outermost->kept->end(), {rules._list, _outputVarSet, _outputValueSet,
                                                     _ruleEvaluator, _outputsMerger, _defuzzer});
}

FuzzyRuleSet& FuzzyRuleSet::operator=(const FuzzyRuleSet& other) {
    rules = other.rules;
    // The strategies and the output value set become shared with other, not duplicated. The old
    // ones are retired in case an evaluation is running on them.
    rules.Retire(std::exchange(_outputVarSet, other._outputVarSet));
    rules.Retire(std::exchange(_outputValueSet, other._outputValueSet));
    rules.Retire(std::exchange(_ruleEvaluator, other._ruleEvaluator));
    rules.Retire(std::exchange(_outputsMerger, other._outputsMerger));
    rules.Retire(std::exchange(_defuzzer, other._defuzzer));
    _builtIn = other._builtIn;
    return *this;
}

float FuzzyRuleSet::Evaluate(const FuzzyValueSet& inputValueSet) {
    if (!_outputVarSet->IsValid()) return std::numeric_limits<float>::quiet_NaN();
    if (!rules) throw std::runtime_error("FuzzyRuleSet.Evaluate: rules is absent");
    // Expressions, terms and script strategies called below may replace the list or a strategy, or
    // destroy this rule set. The evaluation finishes with what it began with and reads no member after
    // its first call out: whatever is replaced meanwhile is retired into the evaluation, not released.
    const Evaluation evaluation(*this);
    const FuzzyRuleList& ruleList = *rules;
    IRuleEvaluator& evaluator = *_ruleEvaluator;
    IFuzzyValuesMerger& merger = *_outputsMerger;
    IDefuzzer& defuzzer = *_defuzzer;
    const FuzzySet& outputVarSet = *_outputVarSet;
    FuzzyValueSet& merged = *_outputValueSet;
    if (_builtIn) {
        // The same three steps without virtual calls.
        const std::vector<FuzzyValue>& outputs =
            static_cast<Game::RuleEvaluator&>(evaluator).Game::RuleEvaluator::EvaluateRules(ruleList,
                                                                                            inputValueSet);
        // Two rules that give variable 7 the degrees 0.3 and 0.6 leave 0.6 for it in merged.
        static_cast<CachedOutputsFuzzyValuesMerger&>(merger).CachedOutputsFuzzyValuesMerger::MergeValues(
            outputs, merged);
        return static_cast<MaxAvDefuzzer&>(defuzzer).MaxAvDefuzzer::Defuzze(outputVarSet, merged);
    }
    const std::vector<FuzzyValue>& outputs = evaluator.EvaluateRules(ruleList, inputValueSet);
    merger.MergeValues(outputs, merged);
    return defuzzer.Defuzze(outputVarSet, merged);
}

void FuzzyRuleSet::SetRuleEvaluator(std::shared_ptr<IRuleEvaluator> value) {
    // Required throws before the exchange, so a null value leaves the current evaluator in place.
    rules.Retire(std::exchange(_ruleEvaluator, Required(std::move(value), ".SetRuleEvaluator", "value")));
    ClassifyStrategies();
}

void FuzzyRuleSet::SetOutputsMerger(std::shared_ptr<IFuzzyValuesMerger> value) {
    rules.Retire(std::exchange(_outputsMerger, Required(std::move(value), ".SetOutputsMerger", "value")));
    ClassifyStrategies();
}

void FuzzyRuleSet::SetDefuzzer(std::shared_ptr<IDefuzzer> value) {
    rules.Retire(std::exchange(_defuzzer, Required(std::move(value), ".SetDefuzzer", "value")));
    ClassifyStrategies();
}

} // namespace Game
