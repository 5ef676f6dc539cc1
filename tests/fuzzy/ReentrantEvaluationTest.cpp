// Every place an evaluation calls out (a rule's expression, an output term, a replaced strategy) may be a
// script, and a script may change the rule set under the evaluation: replace its strategies or its list,
// change the list in place, or destroy the rule set. The evaluation must finish without touching anything
// freed, and the next one must see the change.
#include "fuzzy/CachedOutputsFuzzyValuesMerger.h"
#include "fuzzy/FuzzyRuleSet.h"
#include "fuzzy/MaxAvDefuzzer.h"
#include "fuzzy/MembershipFunctions.h"
#include "fuzzy/RuleEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Game;

namespace {

// The point in an evaluation at which the action runs. Expression fires from the rule under the
// built-in strategies, ExpressionVirtual from the same rule under the derived Meddling ones; the
// others name the term or strategy that calls out.
enum class Hook { Expression, ExpressionVirtual, Term, Evaluator, Merger, Defuzzer };

struct Fixture;
using Action = std::function<void(Fixture&)>;

// Calls the action once, the first time any hook of its kind is reached.
struct Trigger {
    void Fire(Hook at) {
        if (at != hook || fired || !action) return;
        // Set before the action runs, so an action that evaluates the rule set itself would not
        // start a second action.
        fired = true;
        action();
    }
    Hook hook = Hook::Expression;
    bool fired = false;
    std::function<void()> action;
};

struct MeddlingExpression final : FuzzyExpression {
    explicit MeddlingExpression(Trigger& t, Hook at) : trigger(t), hook(at) {}
    float Evaluate(const FuzzyValueSet& set) const override {
        // Fires first and reads its degree afterwards: by then the rule that owns this expression
        // may be gone from the list, or the rule set destroyed.
        trigger.Fire(hook);
        return set.Degree(2);
    }
    Trigger& trigger;
    Hook hook;
};

struct MeddlingTerm final : IMemebershipFunction {
    explicit MeddlingTerm(Trigger& t) : trigger(t) {}
    // Gives 30, the peak of the triangle it replaces, so the baseline also holds when this term is
    // in use.
    float RepresentativeValue() const override {
        trigger.Fire(Hook::Term);
        return 30;
    }
    float fX(float) const override { return 0; }
    Trigger& trigger;
};

struct MeddlingEvaluator final : RuleEvaluator {
    explicit MeddlingEvaluator(Trigger& t) : trigger(t) {}
    const std::vector<FuzzyValue>& EvaluateRules(const FuzzyRuleList& rules,
                                                 const FuzzyValueSet& inputs) override {
        // The change comes before rules is read, so the list passed in must stay alive even when
        // the rule set already holds another one.
        trigger.Fire(Hook::Evaluator);
        return RuleEvaluator::EvaluateRules(rules, inputs);
    }
    Trigger& trigger;
};

struct MeddlingMerger final : CachedOutputsFuzzyValuesMerger {
    MeddlingMerger(Trigger& t, std::vector<std::int32_t> outputs)
        : CachedOutputsFuzzyValuesMerger(std::move(outputs)), trigger(t) {}
    void MergeValues(const std::vector<FuzzyValue>& values, FuzzyValueSet& merged) override {
        // The values were made before the change, and an evaluator may return a reference into
        // itself, as NoOutputsEvaluator does. A replaced evaluator therefore has to live until
        // this merge is done.
        trigger.Fire(Hook::Merger);
        CachedOutputsFuzzyValuesMerger::MergeValues(values, merged);
    }
    Trigger& trigger;
};

struct MeddlingDefuzzer final : MaxAvDefuzzer {
    MeddlingDefuzzer(Trigger& t, std::vector<std::int32_t> outputs)
        : MaxAvDefuzzer(std::move(outputs)), trigger(t) {}
    float Defuzze(const FuzzySet& outputs, const FuzzyValueSet& values) override {
        // By now the rules are evaluated and merged; this defuzzer, the terms and the merged
        // values still have to survive the change.
        trigger.Fire(Hook::Defuzzer);
        return MaxAvDefuzzer::Defuzze(outputs, values);
    }
    Trigger& trigger;
};

// Replacements that give results of their own, so a test can tell which strategy ran.
struct NoOutputsEvaluator final : IRuleEvaluator {
    const std::vector<FuzzyValue>& EvaluateRules(const FuzzyRuleList&, const FuzzyValueSet&) override {
        return none;
    }
    // A member because EvaluateRules returns a reference. It stays empty, so no output gets a
    // degree and the result is 0.
    std::vector<FuzzyValue> none;
};
struct ZeroMerger final : IFuzzyValuesMerger {
    void MergeValues(const std::vector<FuzzyValue>&, FuzzyValueSet& merged) override {
        // With degree 0 for all three outputs the weights sum to 0, and the table expects 0 for
        // that, a value outside 10 to 50.
        for (const std::int32_t variable : {10, 30, 50})
            merged.Set(FuzzyValue(variable, 0));
    }
};
struct ConstantDefuzzer final : IDefuzzer {
    // 999 lies outside 10 to 50, so it cannot be mistaken for a weighted mean of the terms.
    float Defuzze(const FuzzySet&, const FuzzyValueSet&) override { return 999; }
};

// Outputs 10, 30 and 50 (30 may be a script term); rules over inputs 1 to 4, the second one calling out.
struct Fixture {
    explicit Fixture(Hook hook) {
        trigger.hook = hook;
        terms = std::make_shared<FuzzySet>(std::vector<std::int32_t>{10, 30, 50});
        // Each triangle peaks at its own output number, so 30 is both the variable and the value
        // it brings into the mean.
        for (const std::int32_t peak : terms->enumValues)
            terms->Set(peak, std::make_shared<TriangularMemebershipFunction>(
                                 Coords(peak - 10.0f, 0), Coords(peak, 1), Coords(peak + 10.0f, 0)));
        if (hook == Hook::Term) terms->Set(30, std::make_shared<MeddlingTerm>(trigger));
        // The expression calls out on every hook, acting only on its own.
        const Hook expressionHook = hook == Hook::ExpressionVirtual ? hook : Hook::Expression;
        // The order matters: the table removes index 1 as the calling rule and index 3 as a later
        // one. Two rules share output 50, so removing the last lowers its degree from 0.9 to 0.4
        // and does not drop the output.
        auto rules = std::make_shared<FuzzyRuleList>(
            FuzzyRuleList{If(1, 10), std::make_shared<MeddlingExpression>(trigger, expressionHook)->Then(30),
                          If(3, 50), If(4, 50)});
        const std::vector<std::int32_t>& outputs = terms->enumValues;
        // These two hooks keep the plain built-in strategies, so that those are exercised as they
        // are; the others need the derived classes.
        if (hook == Hook::Expression || hook == Hook::Term) {
            ruleSet =
                std::make_shared<FuzzyRuleSet>(terms, rules, std::make_shared<RuleEvaluator>(),
                                               std::make_shared<CachedOutputsFuzzyValuesMerger>(outputs),
                                               std::make_shared<MaxAvDefuzzer>(outputs));
        } else {
            ruleSet =
                std::make_shared<FuzzyRuleSet>(terms, rules, std::make_shared<MeddlingEvaluator>(trigger),
                                               std::make_shared<MeddlingMerger>(trigger, outputs),
                                               std::make_shared<MeddlingDefuzzer>(trigger, outputs));
        }
        for (const auto& [variable, degree] : {std::pair{1, 0.2f}, {2, 0.6f}, {3, 0.4f}, {4, 0.9f}})
            inputs.Set(FuzzyValue(variable, degree));
    }
    static std::shared_ptr<FuzzyRule> If(std::int32_t input, std::int32_t output) {
        return std::make_shared<FuzzyVariableExpression>(input)->Then(output);
    }
    // What a rule set of the built-in strategies gives for the rules as they are now.
    float Reference() {
        // Uses the fixture's own terms and current list, so it may reach the meddling expression
        // or term again; once the trigger has fired that does nothing. Needs a ruleSet that is not
        // null.
        FuzzyRuleSet reference(terms, *ruleSet->rules);
        return reference.Evaluate(inputs);
    }

    // Declared first so that it is destroyed last: the expression, the term and the strategies
    // hold references to it. For the same reason a Fixture must not be copied or moved.
    Trigger trigger;
    std::shared_ptr<FuzzySet> terms;
    std::shared_ptr<FuzzyRuleSet> ruleSet;
    FuzzyValueSet inputs{8};
};

// Output 50 is given 0.4 and 0.9 and keeps the larger, so this is (2 + 18 + 45) / 1.7, about
// 38.24.
constexpr float kBaseline = (10 * 0.2f + 30 * 0.6f + 50 * 0.9f) / (0.2f + 0.6f + 0.9f);
constexpr float kReference = std::numeric_limits<float>::infinity(); // compare with Fixture::Reference
constexpr float kGone = -1;                                          // the rule set is destroyed

TEST(ReentrantEvaluationTest, EveryHookSurvivesEveryChange) {
    struct Row {
        const char* name;
        Action action;
        bool sameFirst; // the evaluation under way does not see the change
        float second;   // the next evaluation's result
    };
    // Erases from a copy, so the list under evaluation stays as it is and the running evaluation
    // must still give the baseline.
    auto withoutRule = [](Fixture& f, std::size_t index) {
        FuzzyRuleList rules = *f.ruleSet->rules;
        rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(index));
        return std::make_shared<FuzzyRuleList>(rules);
    };
    // Worked second results: without rule 1 it is (2 + 45) / 1.1, about 42.73; without rule 3 it
    // is (2 + 18 + 20) / 1.2, about 33.33. Rows that edit the list in place have sameFirst false,
    // as the running evaluation may meet the edit and just has to return a finite number.
    const Row rows[] = {
        {"replace the evaluator",
         [](Fixture& f) { f.ruleSet->SetRuleEvaluator(std::make_shared<NoOutputsEvaluator>()); }, true, 0},
        {"replace the merger",
         [](Fixture& f) { f.ruleSet->SetOutputsMerger(std::make_shared<ZeroMerger>()); }, true, 0},
        {"replace the defuzzer",
         [](Fixture& f) { f.ruleSet->SetDefuzzer(std::make_shared<ConstantDefuzzer>()); }, true, 999},
        {"replace the list without its own rule", [&](Fixture& f) { f.ruleSet->rules = withoutRule(f, 1); },
         true, kReference},
        {"replace the list without another rule", [&](Fixture& f) { f.ruleSet->rules = withoutRule(f, 3); },
         true, kReference},
        {"replace the list by an empty one",
         [](Fixture& f) { f.ruleSet->rules = std::make_shared<FuzzyRuleList>(); }, true, kReference},
        {"remove its own rule in place",
         [](Fixture& f) { f.ruleSet->rules->erase(f.ruleSet->rules->begin() + 1); }, false, kReference},
        {"remove a later rule in place", [](Fixture& f) { f.ruleSet->rules->pop_back(); }, false, kReference},
        {"add rules",
         [](Fixture& f) {
             // Forty additions to a list of four can force its storage to move under the running
             // evaluation. Output 10 rises to 0.9, which gives 72 / 2.4 = 30.
             for (int i = 0; i < 40; ++i)
                 f.ruleSet->Add(Fixture::If(4, 10));
         },
         false, kReference},
        {"clear the list in place", [](Fixture& f) { f.ruleSet->rules->clear(); }, false, kReference},
        {"assign another rule set over it",
         [](Fixture& f) { *f.ruleSet = FuzzyRuleSet(f.terms, {Fixture::If(3, 10)}); }, true, kReference},
        {"destroy the rule set", [](Fixture& f) { f.ruleSet.reset(); }, true, kGone},
    };
    const std::pair<Hook, const char*> hooks[] = {
        {Hook::Expression, "rule expression"},
        {Hook::ExpressionVirtual, "rule expression, own strategies"},
        {Hook::Term, "output term"},
        {Hook::Evaluator, "evaluator"},
        {Hook::Merger, "merger"},
        {Hook::Defuzzer, "defuzzer"},
    };
    for (const auto& [hook, hookName] : hooks) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(hookName) + ": " + row.name);
            Fixture f(hook);
            Fixture* self = &f;
            const Action& action = row.action;
            // The action is captured by reference; the table it belongs to outlives the fixture
            // and its trigger.
            f.trigger.action = [self, &action] { action(*self); };
            float first = 0;
            ASSERT_NO_THROW(first = f.ruleSet->Evaluate(f.inputs));
            EXPECT_TRUE(f.trigger.fired);
            EXPECT_TRUE(std::isfinite(first)) << first;
            if (row.sameFirst) {
                EXPECT_FLOAT_EQ(first, kBaseline);
            }
            // Tested before the second evaluation, which would go through the null pointer.
            if (row.second == kGone) {
                EXPECT_EQ(f.ruleSet, nullptr);
                continue;
            }
            const float expected = row.second == kReference ? f.Reference() : row.second;
            EXPECT_FLOAT_EQ(f.ruleSet->Evaluate(f.inputs), expected);
        }
    }
}

} // namespace
