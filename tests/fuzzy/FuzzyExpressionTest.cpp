/*
 * Builds expression trees from numbered variables and evaluates them against a value set that
 * holds a degree per number. Leaves read the set and treat a missing number as 0, operators
 * combine the clamped results of their operands, and Then turns a tree into a rule that yields an
 * output number with a degree. Trees are held by shared pointers and can be changed after they are
 * built, so the tests also replace operands and check that the next evaluation follows. The
 * arithmetic helpers under the expressions, interpolation and clamping, are tested last.
 */
#include "fuzzy/FuzzyExpression.h"
#include "fuzzy/FuzzyRule.h"
#include "fuzzy/FuzzyValueSet.h"
#include "fuzzy/MathFz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Game;

namespace {

// Makes a leaf; And, Or, Not and Then on it build the larger trees used below.
std::shared_ptr<FuzzyVariableExpression> V(int variable) {
    return std::make_shared<FuzzyVariableExpression>(variable);
}

TEST(FuzzyExpressionTest, EvaluatesWithClampedOperandsAndPrints) {
    FuzzyValueSet set;
    set.Set(FuzzyValue(1, 1.7f)); // out of range on both sides: every expression clamps
    set.Set(FuzzyValue(2, -0.3f));
    set.Set(FuzzyValue(3, 0.5f));
    set.Set(FuzzyValue(4, 0.25f));
    struct Case {
        const char* name;
        FuzzyExpressionPtr expression;
        float value;
        const char* text;
    };
    // In the nested row VERY squares 0.5 to 0.25, the AND takes min(0.25, 1) = 0.25, NOT makes
    // that 0.75, and OR keeps the larger, 0.75. An absent variable reads as 0, which is why its
    // NOT is fully true.
    const Case cases[] = {
        {"variable above 1", V(1), 1.0f, "1"},
        {"variable below 0", V(2), 0.0f, "2"},
        {"absent variable", V(9), 0.0f, "9"},
        {"NOT of an absent variable", V(9)->Not(), 1.0f, "NOT(9)"},
        {"NOT of a degree above 1", V(1)->Not(), 0.0f, "NOT(1)"},
        {"NOT of a degree below 0", V(2)->Not(), 1.0f, "NOT(2)"},
        {"VERY of 0.5", std::make_shared<FuzzyVery>(V(3)), 0.25f, "VERY(3)"},
        {"VERY of a degree above 1", std::make_shared<FuzzyVery>(V(1)), 1.0f, "VERY(1)"},
        {"FAIRLY of 0.25", std::make_shared<FuzzyFairly>(V(4)), 0.5f, "FAIRLY(4)"},
        {"FAIRLY of a degree below 0", std::make_shared<FuzzyFairly>(V(2)), 0.0f, "FAIRLY(2)"},
        {"AND is the minimum", V(3)->And(V(4)), 0.25f, "(3 AND 4)"},
        {"AND of two degrees above 1", V(1)->And(V(1)), 1.0f, "(1 AND 1)"},
        {"OR is the maximum", V(3)->Or(V(4)), 0.5f, "(3 OR 4)"},
        {"OR of a degree below 0", V(2)->Or(V(2)), 0.0f, "(2 OR 2)"},
        {"AND with NOT", V(1)->And(V(2)->Not()), 1.0f, "(1 AND NOT(2))"},
        {"nested", std::make_shared<FuzzyOr>(std::make_shared<FuzzyVery>(V(3)), V(4)->And(V(1))->Not()),
         0.75f, "(VERY(3) OR NOT((4 AND 1)))"},
        {"base expression", std::make_shared<FuzzyExpression>(), 0.0f, "FuzzyExpression"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison works because the degrees that are squared, rooted or negated here are
        // 0, 1 or small binary fractions, which float holds without rounding.
        EXPECT_EQ(c.expression->Evaluate(set), c.value);
        EXPECT_EQ(c.expression->ToString(), c.text);
    }
}

TEST(FuzzyExpressionTest, RuleClampsAndPrints) {
    FuzzyValueSet set;
    set.Set(FuzzyValue(1, 0.8f));
    set.Set(FuzzyValue(2, 0.6f));
    // The AND gives min(0.8, 0.6), and the rule passes that degree on under its own output number,
    // 7.
    const std::shared_ptr<FuzzyRule> rule = V(1)->And(V(2))->Then(7);
    EXPECT_EQ(rule->ToString(), "IF (1 AND 2) THEN 7");
    EXPECT_EQ(rule->Evaluate(set), FuzzyValue(7, 0.6f));

    // A script-made expression may answer outside [0, 1]; the rule output may not.
    struct Loud : IFuzzyExpression {
        float Evaluate(const FuzzyValueSet&) const override { return 4.0f; }
        std::string ToString() const override { return "loud"; }
    };
    const FuzzyRule loud(3, std::make_shared<Loud>());
    EXPECT_EQ(loud.Evaluate(set), FuzzyValue(3, 1.0f));
    // The printed text is assembled through ToString of the operands, so a foreign expression
    // appears under whatever name it returns.
    EXPECT_EQ(V(5)->And(std::make_shared<Loud>())->Then(2)->ToString(), "IF (5 AND loud) THEN 2");

    // Operands replaced after construction are the ones evaluated, variables or not.
    const std::shared_ptr<FuzzyAnd> both = V(1)->And(V(2));
    both->SetOperandB(std::make_shared<Loud>());
    // The 4.0 from the new operand counts as 1, so the minimum is the 0.8 of variable 1. Without
    // the clamp the result would be the same here; the rule above is what shows the limit.
    EXPECT_EQ(both->Evaluate(set), 0.8f);
    both->SetOperandA(V(2));
    EXPECT_EQ(both->Evaluate(set), 0.6f);
    // The AND keeps the operand object itself and not a copy, so renumbering it in place takes
    // effect. Variable 9 is not in the set, which brings the minimum down to 0.
    std::static_pointer_cast<FuzzyVariableExpression>(both->OperandA())->LinguisticVariable = 9;
    EXPECT_EQ(both->Evaluate(set), 0.0f);
    EXPECT_EQ(both->ToString(), "(9 AND loud)");
}

TEST(FuzzyExpressionTest, RulesOfEveryShape) {
    FuzzyValueSet set;
    set.Set(FuzzyValue(1, 0.8f));
    set.Set(FuzzyValue(2, 1.6f));
    struct Case {
        const char* name;
        std::shared_ptr<FuzzyRule> rule;
        float degree;
    };
    // Variable 3 is absent and reads as 0, so the OR rows rest on variable 1 alone. Variable 2
    // holds 1.6 and counts as 1, so its NOT is 0 and pulls the AND of the OR down to 0.
    const Case cases[] = {
        {"variable", V(2)->Then(5), 1.0f},
        {"AND", V(1)->And(V(2))->Then(5), 0.8f},
        {"OR", V(1)->Or(V(3))->Then(5), 0.8f},
        {"AND of an OR", V(1)->Or(V(3))->And(V(2)->Not())->Then(5), 0.0f},
        {"NOT", V(1)->Not()->Then(5), 0.2f},
        {"VERY", std::make_shared<FuzzyVery>(V(2))->Then(5), 1.0f},
        {"base", std::make_shared<FuzzyExpression>()->Then(5), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tolerance is needed for the NOT row, where 1 - 0.8 does not land exactly on the float
        // nearest 0.2.
        EXPECT_NEAR(c.rule->Evaluate(set).membershipDegree, c.degree, 1e-6f);
        EXPECT_EQ(c.rule->Evaluate(set).linguisticVariable, 5);
    }
    // Replacing a rule's expression changes what it evaluates.
    const std::shared_ptr<FuzzyRule> rule = V(1)->And(V(2))->Then(5);
    // Variable 3 is absent, so the degree drops from 0.8 to 0 once the new expression is in use.
    rule->SetExpression(V(3));
    EXPECT_EQ(rule->Evaluate(set).membershipDegree, 0.0f);
    EXPECT_EQ(rule->ToString(), "IF 3 THEN 5");
}

// Null operands are refused while the tree is being built or changed, so evaluation does not have
// to meet them.
TEST(FuzzyExpressionTest, AbsentOperandsAreErrors) {
    EXPECT_THROW(FuzzyAnd(V(1), nullptr), std::invalid_argument);
    EXPECT_THROW(FuzzyOr(nullptr, V(1)), std::invalid_argument);
    EXPECT_THROW(FuzzyNot(nullptr), std::invalid_argument);
    EXPECT_THROW(FuzzyVery(nullptr), std::invalid_argument);
    EXPECT_THROW(FuzzyFairly(nullptr), std::invalid_argument);
    EXPECT_THROW(FuzzyRule(1, nullptr), std::invalid_argument);
    // Replacing an operand with nothing is refused and keeps the old one.
    const std::shared_ptr<FuzzyAnd> both = V(1)->And(V(2));
    EXPECT_THROW(both->SetOperandB(nullptr), std::invalid_argument);
    EXPECT_EQ(both->ToString(), "(1 AND 2)");
    auto rule = both->Then(3);
    EXPECT_THROW(rule->SetExpression(nullptr), std::invalid_argument);
    auto negated = V(1)->Not();
    EXPECT_THROW(negated->SetExpression(nullptr), std::invalid_argument);
}

TEST(MathFzTest, LerpDividesTheProductAndClampKeepsRanges) {
    // Dividing first would give 0x1.a81b4cp+0.
    EXPECT_EQ(MathFz::Lerp(0.0f, 0.7f, 0.0f, 3.0f, 7.1f), 0x1.a81b4ep+0f);
    EXPECT_EQ(Coords::Lerp(Coords(10, 1), Coords(20, 0), 15), 0.5f);
    struct Case {
        float min, max, value, expected;
    };
    // The last row has a range wholly below zero, so 0 must come down to the upper bound -1.
    const Case cases[] = {{0, 1, -0.5f, 0}, {0, 1, 1.5f, 1}, {0, 1, 0.25f, 0.25f}, {-2, -1, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MathFz::Clamp(c.min, c.max, c.value), c.expected);
    }
    for (const Case& c : cases) {
        // Clamp01 has fixed bounds, so the row with the range -2 to -1 does not apply to it.
        if (c.min != 0 || c.max != 1) continue;
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MathFz::Clamp01(c.value), c.expected);
    }
    // NaN has to come out as NaN and must not turn into one of the bounds, which would disguise a
    // failed calculation as a valid degree.
    EXPECT_TRUE(std::isnan(MathFz::Clamp01(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(MathFz::Clamp(0, 1, std::numeric_limits<float>::quiet_NaN())));
}

} // namespace
