// A rule set with the built-in strategies and terms evaluates them through direct calls, merging each rule's
// output as it is made. These tests hold it to what the same controller gives through virtual calls: the
// subclasses below change nothing but force that path.
#include "fuzzy/CachedOutputsFuzzyValuesMerger.h"
#include "fuzzy/FuzzyRuleSet.h"
#include "fuzzy/MaxAvDefuzzer.h"
#include "fuzzy/MembershipFunctions.h"
#include "fuzzy/RuleEvaluator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using namespace Game;

namespace {

struct VirtualShoulder : ShoulderMembershipFunction {
    using ShoulderMembershipFunction::ShoulderMembershipFunction;
};
struct VirtualTriangle : TriangularMemebershipFunction {
    using TriangularMemebershipFunction::TriangularMemebershipFunction;
};
struct VirtualEvaluator : RuleEvaluator {};
struct VirtualMerger : CachedOutputsFuzzyValuesMerger {
    using CachedOutputsFuzzyValuesMerger::CachedOutputsFuzzyValuesMerger;
};
struct VirtualDefuzzer : MaxAvDefuzzer {
    using MaxAvDefuzzer::MaxAvDefuzzer;
};

// One controller: inputs 1-3 and 4-6 on [0, 100], outputs 7-9, terms that leave [0, 1] (so the clamps
// matter), and rules of every kind, one of them reading variable 12, which no input sets.
struct Controller {
    explicit Controller(bool direct) {
        auto shoulder = [direct](float minX, Coords p0, Coords p1,
                                 float maxX) -> std::shared_ptr<IMemebershipFunction> {
            if (direct) return std::make_shared<ShoulderMembershipFunction>(minX, p0, p1, maxX);
            return std::make_shared<VirtualShoulder>(minX, p0, p1, maxX);
        };
        auto triangle = [direct](Coords p0, Coords p1, Coords p2) -> std::shared_ptr<IMemebershipFunction> {
            if (direct) return std::make_shared<TriangularMemebershipFunction>(p0, p1, p2);
            return std::make_shared<VirtualTriangle>(p0, p1, p2);
        };
        a->Set(1, shoulder(0, Coords(20, 1.25f), Coords(50, 0), 100));
        a->Set(2, triangle(Coords(20, 0), Coords(50, 1), Coords(80, 0)));
        a->Set(3, shoulder(0, Coords(50, -0.25f), Coords(80, 1), 100));
        b->Set(4, shoulder(0, Coords(10, 1), Coords(40, 0), 100));
        b->Set(5, triangle(Coords(25, 0), Coords(45, 1.5f), Coords(70, 0)));
        b->Set(6, shoulder(0, Coords(40, 0), Coords(90, 1), 100));
        outputs->Set(7, shoulder(0, Coords(0.2f, 1), Coords(0.4f, 0), 1));
        outputs->Set(8, triangle(Coords(0.3f, 0), Coords(0.5f, 1), Coords(0.7f, 0)));
        outputs->Set(9, shoulder(0, Coords(0.6f, 0), Coords(0.8f, 1), 1));

        auto v = [](std::int32_t variable) { return std::make_shared<FuzzyVariableExpression>(variable); };
        *rules = {
            v(1)->And(v(4))->Then(7),
            v(1)->Or(v(5))->Then(7),
            v(2)->And(v(5))->Then(8),
            std::make_shared<FuzzyVery>(v(3))->Then(9),
            std::make_shared<FuzzyFairly>(v(6)->And(v(2)))->Then(9),
            v(3)->Not()->And(v(5)->Or(v(12)))->Then(8),
            v(5)->Then(8),
            v(12)->Not()->Then(7),
        };
        if (direct) {
            ruleSet = std::make_shared<FuzzyRuleSet>(
                outputs, rules, evaluator,
                std::make_shared<CachedOutputsFuzzyValuesMerger>(outputs->enumValues),
                std::make_shared<MaxAvDefuzzer>(outputs->enumValues));
        } else {
            evaluator = std::make_shared<VirtualEvaluator>();
            ruleSet = std::make_shared<FuzzyRuleSet>(outputs, rules, evaluator,
                                                     std::make_shared<VirtualMerger>(outputs->enumValues),
                                                     std::make_shared<VirtualDefuzzer>(outputs->enumValues));
        }
    }
    float Evaluate(float x, float y) {
        a->Evaluate(x, &inputs);
        b->Evaluate(y, &inputs);
        return ruleSet->Evaluate(inputs);
    }

    std::shared_ptr<FuzzySet> a = std::make_shared<FuzzySet>(std::vector<std::int32_t>{1, 2, 3});
    std::shared_ptr<FuzzySet> b = std::make_shared<FuzzySet>(std::vector<std::int32_t>{4, 5, 6});
    std::shared_ptr<FuzzySet> outputs = std::make_shared<FuzzySet>(std::vector<std::int32_t>{7, 8, 9});
    std::shared_ptr<FuzzyRuleList> rules = std::make_shared<FuzzyRuleList>();
    std::shared_ptr<RuleEvaluator> evaluator = std::make_shared<RuleEvaluator>();
    std::shared_ptr<FuzzyRuleSet> ruleSet;
    FuzzyValueSet inputs{6};
};

// Bit for bit: the result, every rule output and every merged degree, over a grid that covers every
// segment of every term, its break points and both sides of the input range.
void ExpectSameOnGrid(Controller& direct, Controller& plain) {
    for (float x = -10; x <= 110; x += 2.5f) {
        for (float y = -10; y <= 110; y += 2.5f) {
            const float got = direct.Evaluate(x, y), expected = plain.Evaluate(x, y);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
                << "x " << x << " y " << y << ": " << got << " against " << expected;
            ASSERT_EQ(direct.evaluator->ruleOutputs, plain.evaluator->ruleOutputs) << "x " << x << " y " << y;
            ASSERT_EQ(direct.ruleSet->OutputValueSet()->ToString(),
                      plain.ruleSet->OutputValueSet()->ToString())
                << "x " << x << " y " << y;
        }
    }
}

TEST(DirectEvaluationTest, AgreesWithVirtualCallsOverAGridOfInputs) {
    Controller direct(true), plain(false);
    ExpectSameOnGrid(direct, plain);
    // Something fires somewhere, so the grid compared real averages, not zeros.
    EXPECT_GT(direct.Evaluate(50, 45), 0.0f);
}

// Rule sets and their parts stay open to change between evaluations; the direct calls must see every
// change just as the virtual ones do.
TEST(DirectEvaluationTest, SeesChangesBetweenEvaluations) {
    struct Case {
        const char* name;
        std::function<void(Controller&)> change;
    };
    const Case cases[] = {
        {"a rule removed", [](Controller& c) { c.rules->erase(c.rules->begin() + 2); }},
        {"a rule added", [](Controller& c) { c.ruleSet->Add(c.a->Expr(2)->Or(c.b->Expr(4))->Then(9)); }},
        {"a rule's output changed", [](Controller& c) { (*c.rules)[0]->OutputLinguisticVariable = 9; }},
        {"an operand's variable changed",
         [](Controller& c) {
             auto both = std::static_pointer_cast<FuzzyAnd>((*c.rules)[2]->Expression());
             std::static_pointer_cast<FuzzyVariableExpression>(both->OperandA())->LinguisticVariable = 3;
         }},
        {"an operand replaced",
         [](Controller& c) {
             auto both = std::static_pointer_cast<FuzzyAnd>((*c.rules)[0]->Expression());
             both->SetOperandB(std::make_shared<FuzzyVariableExpression>(6)->Not());
         }},
        {"an output term moved",
         [](Controller& c) {
             auto term = c.outputs->Get(8)->MembershipFunction();
             static_cast<TriangularMemebershipFunction&>(*term).SetPoints(Coords(0.1f, 0), Coords(0.25f, 1),
                                                                          Coords(0.4f, 0));
         }},
        {"the output list reordered",
         [](Controller& c) { std::swap(c.outputs->enumValues[0], c.outputs->enumValues[2]); }},
        {"a defuzzer over fewer outputs",
         [](Controller& c) {
             c.ruleSet->SetDefuzzer(std::make_shared<MaxAvDefuzzer>(std::vector<std::int32_t>{7, 9}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller direct(true), plain(false);
        direct.Evaluate(50, 45);
        plain.Evaluate(50, 45);
        c.change(direct);
        c.change(plain);
        ExpectSameOnGrid(direct, plain);
    }
}

// An expression can do anything a script can: here one replaces the merger and grows the input set (moving
// its degrees) while the rules around it run.
TEST(DirectEvaluationTest, SurvivesExpressionsThatChangeTheRuleSetWhileItRuns) {
    struct Meddling : FuzzyExpression {
        float Evaluate(const FuzzyValueSet& set) const override {
            act();
            return set.Degree(5);
        }
        std::function<void()> act;
    };
    Controller direct(true), plain(false);
    std::int32_t grown = 100;
    for (Controller* c : {&direct, &plain}) {
        auto meddling = std::make_shared<Meddling>();
        const bool isDirect = c == &direct;
        meddling->act = [c, isDirect, &grown] {
            c->inputs.Set(FuzzyValue(grown, 0.5f)); // past the direct degrees so far: they move
            std::shared_ptr<IFuzzyValuesMerger> merger;
            if (isDirect)
                merger = std::make_shared<CachedOutputsFuzzyValuesMerger>(c->outputs->enumValues);
            else
                merger = std::make_shared<VirtualMerger>(c->outputs->enumValues);
            c->ruleSet->SetOutputsMerger(merger);
        };
        c->rules->insert(c->rules->begin() + 1, meddling->Then(8));
    }
    for (int round = 0; round < 20; ++round, grown += 37) {
        SCOPED_TRACE(round);
        const float x = 5.0f * static_cast<float>(round), y = 100 - x;
        const float got = direct.Evaluate(x, y), expected = plain.Evaluate(x, y);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected));
        EXPECT_EQ(direct.evaluator->ruleOutputs, plain.evaluator->ruleOutputs);
        EXPECT_EQ(direct.ruleSet->OutputValueSet()->ToString(), plain.ruleSet->OutputValueSet()->ToString());
    }
}

// Errors come out the same way, with the same state left behind.
TEST(DirectEvaluationTest, FailsLikeVirtualCalls) {
    Controller direct(true), plain(false);
    for (Controller* c : {&direct, &plain})
        c->rules->push_back(c->a->Expr(2)->Then(42)); // not an output variable
    // Input 2 is 0 at x = 10, so the stray rule does not fire and nothing is wrong.
    EXPECT_EQ(direct.Evaluate(10, 45), plain.Evaluate(10, 45));
    const std::string before = direct.ruleSet->OutputValueSet()->ToString();
    ASSERT_EQ(before, plain.ruleSet->OutputValueSet()->ToString());
    EXPECT_THROW(direct.Evaluate(50, 45), std::out_of_range);
    EXPECT_THROW(plain.Evaluate(50, 45), std::out_of_range);
    EXPECT_EQ(direct.ruleSet->OutputValueSet()->ToString(), before);
    EXPECT_EQ(plain.ruleSet->OutputValueSet()->ToString(), before);
    EXPECT_EQ(direct.evaluator->ruleOutputs, plain.evaluator->ruleOutputs);
    for (Controller* c : {&direct, &plain})
        c->rules->pop_back();
    ExpectSameOnGrid(direct, plain);
}

} // namespace
