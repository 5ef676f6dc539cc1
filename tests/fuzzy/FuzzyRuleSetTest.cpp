/*
 * Checks a fuzzy rule set end to end: inputs give each rule a degree, the evaluator writes one
 * output per rule, the merger keeps the greatest degree per output variable, and the defuzzer
 * averages the terms' representative values weighted by those degrees. Small helpers build the
 * terms, rules and inputs, so expected results can be worked out by hand. Later tests cover what
 * is shared or copied between a rule set and its parts, what state a failed evaluation leaves, and
 * replaced strategies. The last one drives the merger alone.
 */
#include "fuzzy/FuzzyRuleSet.h"
#include "fuzzy/CachedOutputsFuzzyValuesMerger.h"
#include "fuzzy/MaxAvDefuzzer.h"
#include "fuzzy/MembershipFunctions.h"
#include "fuzzy/RuleEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Game;

namespace {

// Output terms 10, 30 and 50 are triangles peaking at their own number; input variables 1 to 4 are read
// straight from the input set.
std::shared_ptr<FuzzySet> OutputTerms() {
    auto set = std::make_shared<FuzzySet>(std::vector<std::int32_t>{10, 30, 50});
    // The variable number doubles as the peak, so a term's representative value equals its own key
    // and expected averages can be read off the variable numbers.
    for (const std::int32_t peak : set->enumValues)
        set->Set(peak, std::make_shared<TriangularMemebershipFunction>(
                           Coords(peak - 10.0f, 0), Coords(peak, 1), Coords(peak + 10.0f, 0)));
    return set;
}

// The condition is a bare variable, so the rule fires at exactly the degree given for `input`.
std::shared_ptr<FuzzyRule> If(std::int32_t input, std::int32_t output) {
    return std::make_shared<FuzzyVariableExpression>(input)->Then(output);
}

// A variable left out of the list is never set; the tests rely on rules reading it not firing.
FuzzyValueSet Inputs(std::vector<std::pair<std::int32_t, float>> degrees) {
    FuzzyValueSet set;
    for (const auto& [variable, degree] : degrees)
        set.Set(FuzzyValue(variable, degree));
    return set;
}

TEST(FuzzyRuleSetTest, MergesByMaximumAndAveragesRepresentativeValues) {
    struct Case {
        const char* name;
        FuzzyRuleList rules;
        FuzzyValueSet inputs;
        float output;
        std::vector<float> merged; // degrees of 10, 30, 50
    };
    // In "two rules of one output", variable 30 gets max(0.3, 0.6) = 0.6 and variable 10 gets 0.2,
    // so the result is (30 * 0.6 + 10 * 0.2) / 0.8 = 25. Summing the degrees instead would give
    // 0.9 for variable 30 and a different average. With no positive degree the result is 0, not a
    // division by zero.
    const Case cases[] = {
        {"one active output", {If(1, 50), If(2, 10)}, Inputs({{1, 0.4f}}), 50, {0, 0, 0.4f}},
        {"two outputs halfway", {If(1, 10), If(2, 30)}, Inputs({{1, 0.5f}, {2, 0.5f}}), 20, {0.5f, 0.5f, 0}},
        {"two rules of one output",
         {If(1, 30), If(2, 30), If(3, 10)},
         Inputs({{1, 0.3f}, {2, 0.6f}, {3, 0.2f}}),
         (30 * 0.6f + 10 * 0.2f) / 0.8f,
         {0.2f, 0.6f, 0}},
        {"nothing fires", {If(1, 10), If(2, 50)}, Inputs({}), 0, {0, 0, 0}},
        {"no rules", {}, Inputs({{1, 1}}), 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FuzzyRuleSet ruleSet(OutputTerms(), c.rules);
        EXPECT_FLOAT_EQ(ruleSet.Evaluate(c.inputs), c.output);
        // `merged` follows the order of `enumValues`. Degrees are compared exactly because a
        // maximum passes one input through unchanged, while the average above is rounded.
        for (std::size_t i = 0; i < c.merged.size(); ++i)
            EXPECT_EQ(ruleSet.OutputValueSet()->Get(ruleSet.OutputVarSet()->enumValues[i]).membershipDegree,
                      c.merged[i]);
    }
}

TEST(FuzzyRuleSetTest, ReevaluatingWithFewerRulesReusesTheOutputArray) {
    auto rules = std::make_shared<FuzzyRuleList>(FuzzyRuleList{If(1, 10), If(2, 30), If(3, 50)});
    auto evaluator = std::make_shared<RuleEvaluator>();
    const std::shared_ptr<FuzzySet> terms = OutputTerms();
    FuzzyRuleSet ruleSet(terms, rules, evaluator,
                         std::make_shared<CachedOutputsFuzzyValuesMerger>(terms->enumValues),
                         std::make_shared<MaxAvDefuzzer>(terms->enumValues));
    const FuzzyValueSet inputs = Inputs({{1, 0.5f}, {2, 0.5f}, {3, 1.0f}});
    // (10 * 0.5 + 30 * 0.5 + 50 * 1) / 2 = 35.
    EXPECT_FLOAT_EQ(ruleSet.Evaluate(inputs), 35);
    // Taken after the first evaluation, when the array already holds three outputs; a later
    // reallocation would show as a different address.
    const FuzzyValue* array = evaluator->ruleOutputs.data();

    rules->pop_back(); // the rule set shares the list
    EXPECT_FLOAT_EQ(ruleSet.Evaluate(inputs), 20);
    // The array keeps its three slots for two rules. The surplus slot must be zeroed, or the
    // removed rule's degree of 1 would still reach the merger and pull the result back to 35.
    ASSERT_EQ(evaluator->ruleOutputs.size(), 3u);
    EXPECT_EQ(evaluator->ruleOutputs.data(), array);
    EXPECT_EQ(evaluator->ruleOutputs[2].membershipDegree, 0.0f);
    EXPECT_EQ(ruleSet.OutputValueSet()->Get(50).membershipDegree, 0.0f); // overwritten, not left at 1

    // Two rules are left, so this makes four and the next call eight.
    ruleSet.Add(FuzzyRuleList{If(3, 50), If(4, 50)});
    ruleSet.Add(*ruleSet.rules); // its own list: doubled, not read while growing
    EXPECT_EQ(ruleSet.rules->size(), 8u);
    // Repeated rules leave a maximum as it was, and input 4 is not set, so the result matches the
    // first evaluation.
    EXPECT_FLOAT_EQ(ruleSet.Evaluate(inputs), 35);
    EXPECT_EQ(evaluator->ruleOutputs.size(), 8u);
}

TEST(FuzzyRuleSetTest, ConstructorsCopyOrShareTheRules) {
    FuzzyRuleList rules{If(1, 10)};
    FuzzyRuleSet copied(OutputTerms(), rules);
    rules.push_back(If(2, 50));
    EXPECT_EQ(copied.rules->size(), 1u);
    // Had the list been shared, the added rule would fire too and give (10 + 50) / 2 = 30.
    EXPECT_FLOAT_EQ(copied.Evaluate(Inputs({{1, 1}, {2, 1}})), 10);

    FuzzyRuleSet empty;
    EXPECT_EQ(empty.Evaluate(Inputs({{1, 1}})), 0);
    EXPECT_TRUE(empty.OutputVarSet()->enumValues.empty());
    FuzzyRuleSet outputsOnly(OutputTerms());
    EXPECT_TRUE(outputsOnly.rules->empty());
    outputsOnly.Add(If(1, 30));
    // With one active output its degree cancels out: 30 * 0.1 / 0.1.
    EXPECT_FLOAT_EQ(outputsOnly.Evaluate(Inputs({{1, 0.1f}})), 30);
    // No output variables: a firing rule names a variable the merger does not list.
    FuzzyRuleSet rulesOnly(FuzzyRuleList{If(1, 30)});
    EXPECT_THROW(rulesOnly.Evaluate(Inputs({{1, 1}})), std::out_of_range);
    // The same rule at degree 0 is no error: an unlisted output matters only once its rule fires.
    EXPECT_EQ(rulesOnly.Evaluate(Inputs({})), 0);
}

TEST(FuzzyRuleSetTest, InvalidOutputsAndBadArguments) {
    // An empty slot: NaN, and nothing is evaluated.
    struct Counting : RuleEvaluator {
        const std::vector<FuzzyValue>& EvaluateRules(const FuzzyRuleList& rules,
                                                     const FuzzyValueSet& in) override {
            ++calls;
            return RuleEvaluator::EvaluateRules(rules, in);
        }
        int calls = 0;
    };
    // Variable 30 is listed without a term. The rule below uses only variable 10, so the NaN comes
    // from the empty slot and not from the rule.
    auto partial = std::make_shared<FuzzySet>(std::vector<std::int32_t>{10, 30});
    partial->Set(10,
                 std::make_shared<TriangularMemebershipFunction>(Coords(0, 0), Coords(10, 1), Coords(20, 0)));
    FuzzyRuleSet invalid(partial, FuzzyRuleList{If(1, 10)});
    auto counting = std::make_shared<Counting>();
    invalid.SetRuleEvaluator(counting);
    const float result = invalid.Evaluate(Inputs({{1, 1}}));
    EXPECT_TRUE(std::isnan(result));
    EXPECT_EQ(counting->calls, 0);

    // A firing rule of an unlisted output is an error; the merger's lists are left empty for the next call.
    FuzzyRuleSet unlisted(OutputTerms(), FuzzyRuleList{If(1, 10), If(2, 77)});
    EXPECT_THROW(unlisted.Evaluate(Inputs({{1, 0.5f}, {2, 0.5f}})), std::out_of_range);
    EXPECT_FLOAT_EQ(unlisted.Evaluate(Inputs({{1, 0.25f}})), 10);
    // This is the check that detects leftovers: the average is 10 for any positive degree, but a
    // 0.5 kept from the failed call would win the maximum over 0.25.
    EXPECT_EQ(unlisted.OutputValueSet()->Get(10).membershipDegree, 0.25f);

    EXPECT_THROW(CachedOutputsFuzzyValuesMerger({1, 2, 1}), std::invalid_argument);
    EXPECT_THROW(FuzzyRuleSet(nullptr, FuzzyRuleList()), std::invalid_argument);
    EXPECT_THROW(FuzzyRuleSet(OutputTerms(), FuzzyRuleList{nullptr}), std::invalid_argument);
    FuzzyRuleSet ruleSet(OutputTerms());
    EXPECT_THROW(ruleSet.Add(std::shared_ptr<FuzzyRule>()), std::invalid_argument);
    // The valid rule comes before the null one, so the empty list checked next shows that a
    // rejected list adds nothing at all.
    EXPECT_THROW(ruleSet.Add(FuzzyRuleList{If(1, 10), nullptr}), std::invalid_argument);
    EXPECT_TRUE(ruleSet.rules->empty());
    EXPECT_THROW(ruleSet.SetDefuzzer(nullptr), std::invalid_argument);
    EXPECT_THROW(ruleSet.SetOutputsMerger(nullptr), std::invalid_argument);
}

// The strategies are interfaces a script can implement: here a defuzzer that picks the strongest term.
TEST(FuzzyRuleSetTest, ReplacedStrategiesAreUsed) {
    struct Strongest : IDefuzzer {
        float Defuzze(const FuzzySet& outputs, const FuzzyValueSet& values) override {
            float best = 0, value = 0;
            // The comparison is strict, so on a tie the variable listed first wins, and with no
            // positive degree the result stays 0.
            for (const std::int32_t variable : outputs.enumValues) {
                const float degree = values.Get(variable).membershipDegree;
                if (degree > best) {
                    best = degree;
                    value = outputs.Get(variable)->MembershipFunction()->RepresentativeValue();
                }
            }
            return value;
        }
    };
    FuzzyRuleSet ruleSet(OutputTerms(), FuzzyRuleList{If(1, 10), If(2, 50)});
    ruleSet.SetDefuzzer(std::make_shared<Strongest>());
    // The averaging defuzzer would give (10 * 0.3 + 50 * 0.4) / 0.7, about 32.9, so 50 can only
    // come from the replacement.
    EXPECT_EQ(ruleSet.Evaluate(Inputs({{1, 0.3f}, {2, 0.4f}})), 50);
}

} // namespace

namespace {

// The merger takes each output's greatest positive degree wherever it stands among the values, ignoring NaN,
// for a few outputs and for many.
TEST(FuzzyRuleSetTest, MergerTakesTheGreatestDegreeWhateverItsPosition) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<std::int32_t> outputs;
        std::vector<FuzzyValue> values;
        std::vector<float> merged; // by output
    };
    std::vector<std::int32_t> many;
    for (std::int32_t variable = 100; variable < 112; ++variable)
        many.push_back(variable);
    // Positions count from zero. In "many outputs", variable 111 gets 0.25, NaN, then 0.5: the NaN
    // must neither replace the 0.25 nor keep the later 0.5 from winning.
    const Case cases[] = {
        {"greatest at an odd position", {1, 2}, {{1, 0.2f}, {1, 0.7f}, {2, 0.1f}, {1, 0.3f}}, {0.7f, 0.1f}},
        {"greatest at an even position",
         {1, 2},
         {{1, 0.9f}, {1, 0.7f}, {2, 0.1f}, {1, 0.3f}, {2, 0.4f}},
         {0.9f, 0.4f}},
        {"NaN, zeros and negatives",
         {1, 2},
         {{1, nan}, {2, -0.0f}, {1, -0.5f}, {2, nan}, {1, 0.25f}},
         {0.25f, 0.0f}},
        {"nothing positive", {1}, {{1, nan}, {1, -1.0f}}, {0.0f}},
        {"many outputs",
         many,
         {{100, 0.5f}, {111, 0.25f}, {100, 0.75f}, {111, nan}, {105, 1.0f}, {111, 0.5f}},
         {0.75f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CachedOutputsFuzzyValuesMerger merger(c.outputs);
        FuzzyValueSet merged;
        // Merger and `merged` both carry over into the second round, so degrees left from the
        // first must not change the outcome.
        for (int round = 0; round < 2; ++round) { // the second time with the slots it remembered
            merger.MergeValues(c.values, merged);
            for (std::size_t i = 0; i < c.outputs.size(); ++i) {
                const float degree = merged.Get(c.outputs[i]).membershipDegree;
                EXPECT_EQ(degree, c.merged[i]) << "output " << c.outputs[i];
                // -0.0 compares equal to 0.0, so the equality check alone would let a negative
                // zero through.
                EXPECT_FALSE(std::signbit(degree)) << "output " << c.outputs[i];
            }
        }
    }
}

} // namespace
