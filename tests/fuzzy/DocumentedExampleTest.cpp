// The worked example of docs/script-api/fuzzy.md, kept here so that the page stays true.
#include "fuzzy/FuzzyRuleSet.h"
#include "fuzzy/MembershipFunctions.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Game;

namespace {

// Input terms and actions share one run of numbers, so a rule prints as bare numbers. The distance
// terms and the health terms must not overlap, because both write their degrees into one value
// set.
enum : std::int32_t { NEAR = 1, MID = 2, FAR = 3, LOW = 4, OK = 5, FLEE = 10, HOLD = 11, ATTACK = 12 };

// Builds the controller anew for each call, fuzzifies both inputs and returns the averaged action
// value. Terms have to be filled before Expr asks for them, since Expr on an empty slot throws.
float Aggression(float distanceToEnemy, float health) {
    auto distance = std::make_shared<FuzzySet>(std::vector<std::int32_t>{NEAR, MID, FAR});
    distance->Set(NEAR, std::make_shared<ShoulderMembershipFunction>(0, Coords(10, 1), Coords(30, 0), 100));
    distance->Set(
        MID, std::make_shared<TriangularMemebershipFunction>(Coords(10, 0), Coords(30, 1), Coords(60, 0)));
    distance->Set(FAR, std::make_shared<ShoulderMembershipFunction>(0, Coords(30, 0), Coords(60, 1), 100));

    auto healthSet = std::make_shared<FuzzySet>(std::vector<std::int32_t>{LOW, OK});
    healthSet->Set(LOW, std::make_shared<ShoulderMembershipFunction>(0, Coords(0.2f, 1), Coords(0.5f, 0), 1));
    healthSet->Set(OK, std::make_shared<ShoulderMembershipFunction>(0, Coords(0.2f, 0), Coords(0.5f, 1), 1));

    // The output averages the representative values of these terms: FLEE gives (0 + 10) / 2 = 5,
    // HOLD its peak 50, ATTACK (90 + 100) / 2 = 95.
    auto actions = std::make_shared<FuzzySet>(std::vector<std::int32_t>{FLEE, HOLD, ATTACK});
    actions->Set(FLEE, std::make_shared<ShoulderMembershipFunction>(0, Coords(10, 1), Coords(30, 0), 100));
    actions->Set(
        HOLD, std::make_shared<TriangularMemebershipFunction>(Coords(30, 0), Coords(50, 1), Coords(70, 0)));
    actions->Set(ATTACK, std::make_shared<ShoulderMembershipFunction>(0, Coords(70, 0), Coords(90, 1), 100));

    FuzzyRuleSet rules(actions, FuzzyRuleList{
                                    distance->Expr(NEAR)->And(healthSet->Expr(OK))->Then(ATTACK),
                                    distance->Expr(MID)->And(healthSet->Expr(OK))->Then(HOLD),
                                    distance->Expr(FAR)->Then(HOLD),
                                    healthSet->Expr(LOW)->And(distance->Expr(FAR)->Not())->Then(FLEE),
                                });
    EXPECT_EQ((*rules.rules)[3]->ToString(), "IF (4 AND NOT(3)) THEN 10");

    FuzzyValueSet input(10);
    // Both calls fill the same set, so a rule can combine a distance degree with a health degree.
    distance->Evaluate(distanceToEnemy, &input);
    healthSet->Evaluate(health, &input);
    return rules.Evaluate(input);
}

TEST(DocumentedExampleTest, TheControllerGivesThePrintedOutputs) {
    struct Case {
        float distance, health, output;
    };
    // 20 m and 0.3: near 0.5, mid 0.5, far 0; low 2/3, ok 1/3. ATTACK 1/3 (95), HOLD 1/3 (50), FLEE 2/3 (5).
    const Case cases[] = {{20, 0.3f, 38.75f}, {80, 0.9f, 50}, {5, 1, 95}, {5, 0.1f, 5}};
    // In the first row the sum is (95/3 + 50/3 + 10/3) / (4/3) = 38.75. In the other rows a single
    // action has a degree above 0, so the weight cancels out and the result is its representative
    // value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(Aggression(c.distance, c.health), c.output, 1e-4f);
    }
}

} // namespace
