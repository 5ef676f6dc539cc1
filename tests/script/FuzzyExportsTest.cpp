/*
 * Runs Lua snippets that build fuzzy sets, membership functions, expressions and rule sets, and
 * compares the numbers, text forms and error messages that come back with expected ones. In the
 * controller script, plain inputs pass through the fuzzy sets, whose Evaluate fills one shared
 * value set with membership degrees. The rule set reads that value set, and its evaluator, merger
 * and defuzzer turn the fired rules into a single number. Snippets of one test talk to each other
 * through Lua globals, so a chunk that defines a global has to run before the checks that read it.
 */
#include "engine/lua/LuaFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The aggression controller of the documentation, as a script builds it; aggression(d, h) evaluates it.
const char* const kController = R"(
local NEAR, MID, FAR, LOW, OK = 1, 2, 3, 4, 5
local FLEE, HOLD, ATTACK = 10, 11, 12
distance = FuzzySet({NEAR, MID, FAR})
distance:Set(NEAR, ShoulderMembershipFunction(0, Coords(10, 1), Coords(30, 0), 100))
distance:Set(MID, TriangularMemebershipFunction(Coords(10, 0), Coords(30, 1), Coords(60, 0)))
distance:Set(FAR, ShoulderMembershipFunction(0, Coords(30, 0), Coords(60, 1), 100))
health = FuzzySet({LOW, OK})
health:Set(LOW, ShoulderMembershipFunction(0, Coords(0.2, 1), Coords(0.5, 0), 1))
health:Set(OK, ShoulderMembershipFunction(0, Coords(0.2, 0), Coords(0.5, 1), 1))
actions = FuzzySet({FLEE, HOLD, ATTACK})
actions:Set(FLEE, ShoulderMembershipFunction(0, Coords(10, 1), Coords(30, 0), 100))
actions:Set(HOLD, TriangularMemebershipFunction(Coords(30, 0), Coords(50, 1), Coords(70, 0)))
actions:Set(ATTACK, ShoulderMembershipFunction(0, Coords(70, 0), Coords(90, 1), 100))
rules = FuzzyRuleSet(actions, {
    distance:Expr(NEAR):And(health:Expr(OK)):Then(ATTACK),
    distance:Expr(MID):And(health:Expr(OK)):Then(HOLD),
    distance:Expr(FAR):Then(HOLD),
    health:Expr(LOW):And(distance:Expr(FAR):Not()):Then(FLEE),
})
function aggression(d, h)
    local input = FuzzyValueSet(10)
    distance:Evaluate(d, input)
    health:Evaluate(h, input)
    return rules:Evaluate(input)
end
)";

// GoogleTest builds a new fixture object for each test, so a test that needs the controller runs
// kController itself instead of relying on an earlier test.
class FuzzyExportsTest : public LuaFixture {};

TEST_F(FuzzyExportsTest, TheDocumentedControllerRunsFromAScript) {
    Run(kController);
    // The list is indexed from 0, so rules[3] is the fourth rule. Its text shows numbers because
    // variables are identified by integers: LOW is 4, FAR is 3 and FLEE is 10. Those names are
    // local to the controller chunk, so later snippets must use the numbers too.
    EXPECT_EQ(String("return tostring(rules.rules[3])"), "IF (4 AND NOT(3)) THEN 10");
    EXPECT_EQ(Number("return #rules.rules"), 4);
    struct Case {
        double distance, health, expected;
    };
    // First row: at distance 20 NEAR and MID are both 0.5, and health 0.3 gives LOW 2/3 and OK
    // 1/3. AND takes the smaller degree, so FLEE gets 2/3 while HOLD and ATTACK get 1/3 each. The
    // representative values are 5 (middle of the flat part 0 to 10), 50 (the peak) and 95 (middle
    // of 90 to 100). The weighted average is (5 * 2/3 + 50 * 1/3 + 95 * 1/3) / (4/3) = 38.75. In
    // the other rows a single action fires fully, so its representative value is the answer.
    const Case cases[] = {{20, 0.3, 38.75}, {80, 0.9, 50}, {5, 1, 95}, {5, 0.1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " m, health " + std::to_string(c.health));
        EXPECT_NEAR(
            Number("return aggression(" + std::to_string(c.distance) + ", " + std::to_string(c.health) + ")"),
            c.expected, 1e-4);
    }
}

TEST_F(FuzzyExportsTest, ExpressionsValuesAndTextForms) {
    // The global s is read by the rest of this test, so changing a degree here changes many
    // expectations. The degree 1.7 lies above the valid range, and variable 3 is expected to
    // evaluate to 1.
    Run("s = FuzzyValueSet() s:Set(FuzzyValue(1, 0.5)) s:Set(FuzzyValue(2, 0.25)) s:Set(FuzzyValue(3, 1.7))");
    struct Case {
        const char* expression;
        double value;
        const char* text;
    };
    // Variable 9 is not in s and counts as 0, so its NOT is 1. VERY squares (0.5 to 0.25) and
    // FAIRLY takes the square root (0.25 to 0.5). AND is the minimum, not the product: min(0.5, 1
    // - 0.25) is 0.5, where a product would give 0.375. OR is the maximum. The base
    // FuzzyExpression evaluates to 0 and prints its type name.
    const Case cases[] = {
        {"FuzzyVariableExpression(1)", 0.5, "1"},
        {"FuzzyNot(FuzzyVariableExpression(9))", 1, "NOT(9)"},
        {"FuzzyVery(FuzzyVariableExpression(1))", 0.25, "VERY(1)"},
        {"FuzzyFairly(FuzzyVariableExpression(2))", 0.5, "FAIRLY(2)"},
        {"FuzzyVariableExpression(3)", 1, "3"},
        {"FuzzyVariableExpression(1):And(FuzzyVariableExpression(2):Not())", 0.5, "(1 AND NOT(2))"},
        {"FuzzyOr(FuzzyVariableExpression(2), FuzzyVariableExpression(3))", 1, "(2 OR 3)"},
        {"FuzzyVariableExpression(1):Or(FuzzyVariable(2, TriangularMemebershipFunction(Coords(0, 0), "
         "Coords(5, 1), Coords(10, 0))):Expr())",
         0.5, "(1 OR 2)"},
        {"FuzzyExpression()", 0, "FuzzyExpression"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // Storing the expression in a global lets the value and the text be checked on the same
        // object.
        Run(std::string("e = ") + c.expression);
        EXPECT_DOUBLE_EQ(Number("return e:Evaluate(s)"), c.value);
        EXPECT_EQ(String("return tostring(e)"), c.text);
    }
    // A rule clamps; operands can be replaced; values compare by both fields.
    EXPECT_EQ(String("local r = FuzzyVariableExpression(3):Then(7) return tostring(r:Evaluate(s))"), "7@1");
    // Both the text and the result must follow the new operand: min(0.5, 1) was 0.5 before the
    // assignment, and min(0.5, 0.25) is 0.25 after it.
    EXPECT_EQ(String("local a = FuzzyAnd(FuzzyVariableExpression(1), FuzzyVariableExpression(3)) "
                     "a.OperandB = FuzzyVariableExpression(2) return tostring(a) .. ' ' .. a:Evaluate(s)"),
              "(1 AND 2) 0.25");
    // Lua compares from left to right, so the first part reads as (a == b) == false: same
    // variable, different degree, not equal.
    EXPECT_TRUE(Bool("return FuzzyValue(2, 0.75) == s:Get(2) == false and s:Get(2) == FuzzyValue(2, 0.25)"));
    EXPECT_EQ(String("return tostring(FuzzyValue(2, 0.75)) .. ' ' .. FuzzyValue(2, 0.75).Confidence"),
              "2@0.75 0.75");
    EXPECT_EQ(String("local v = FuzzyValueSet() v:Set(FuzzyValue(1, 0.5)) return tostring(v)"),
              "{\n  \"1\": 0.5\n}");
    // Still the three values set at the start, so evaluating the absent variable 9 has not added
    // an entry.
    EXPECT_EQ(Number("return s.container.Count"), 3);
    // Points are kept sorted by X; P0 is the leftmost.
    EXPECT_EQ(
        String(
            "local f = TriangularMemebershipFunction(Coords(10, 0), Coords(0, 0), Coords(5, 1)) "
            "local p = f.points return p[0].X .. ' ' .. p[1].X .. ' ' .. p[2].X .. ' ' .. f.P1.Y .. ' ' .. "
            "f.RepresentativeValue .. ' ' .. f:fX(2.5)"),
        "0 5 10 1 5 0.5");
    // The flat top lies left of X = 10, so moving MinX from 0 to 2 shifts its middle from 5 to (2
    // + 10) / 2 = 6. The limits 0 and 100 are not counted among the points.
    EXPECT_EQ(String("local f = ShoulderMembershipFunction(0, Coords(20, 0), Coords(10, 1), 100) "
                     "f.MinX = 2 return #f.points .. ' ' .. f.P0.X .. ' ' .. f.RepresentativeValue .. ' ' .. "
                     "f:fX(15)"),
              "2 10 6 0.5");
}

TEST_F(FuzzyExportsTest, ScriptTablesStandBehindTheInterfaces) {
    // The controller's rules are used again at the end of this test, so the globals defined in
    // between must not reuse its names, such as distance, health, actions or rules.
    Run(kController);
    // Membership: a step at 50, its representative value a plain field or a function.
    Run(R"(
        step = { RepresentativeValue = 70 }
        function step:fX(x) if x >= 50 then return 1 end return 0 end
        local var = FuzzyVariable(1, step)
        fx = var:fX(60).membershipDegree
        rep = var.MembershipFunction.RepresentativeValue
        computed = { fX = function(self, x) return 0.5 end, RepresentativeValue = function(self) return 42 end }
        rep2 = FuzzyVariable(1, computed).MembershipFunction.RepresentativeValue
    )");
    EXPECT_EQ(Number("return fx"), 1);
    EXPECT_EQ(Number("return rep"), 70);
    // A function under this name is called to produce the value, so the reader gets 42 and not the
    // function itself.
    EXPECT_EQ(Number("return rep2"), 42);

    // A custom expression inside a built-in one, a custom evaluator, merger and defuzzer in a rule set.
    Run(R"(
        half = {}
        function half:Evaluate(set) return set:Get(1).membershipDegree / 2 end
        input = FuzzyValueSet() input:Set(FuzzyValue(1, 0.8))
        notHalf = FuzzyNot(half)
        out = FuzzySet({10}) out:Set(10, TriangularMemebershipFunction(Coords(0, 0), Coords(30, 1), Coords(60, 0)))
        calls = {}
        evaluator = { result = RuleEvaluator() }
        function evaluator:EvaluateRules(rules, values)
            calls[#calls + 1] = 'evaluate ' .. #rules
            local outputs = {}
            for i, rule in pairs(rules) do outputs[i + 1] = rule:Evaluate(values) end
            self.result.ruleOutputs = outputs
            return self.result
        end
        merger = {}
        function merger:MergeValues(outputs, merged)
            calls[#calls + 1] = 'merge ' .. #outputs
            merged:Set(FuzzyValue(10, outputs[0].membershipDegree))
        end
        defuzzer = {}
        function defuzzer:Defuzze(set, merged)
            calls[#calls + 1] = 'defuzze'
            return merged:Get(10).membershipDegree * set:Get(10).MembershipFunction.RepresentativeValue
        end
        custom = FuzzyRuleSet(out, {notHalf:Then(10)}, evaluator, merger, defuzzer)
    )");
    // The table returns 0.8 / 2 = 0.4, and the built-in NOT turns that into 0.6.
    EXPECT_NEAR(Number("return notHalf:Evaluate(input)"), 0.6, 1e-6);
    // A script table has no text form of its own here, so the interface name stands in for it.
    EXPECT_EQ(String("return tostring(notHalf)"), "NOT(IFuzzyExpression)");
    // The degree 0.6 times the peak of the output triangle, 30, gives 18. The evaluator stores at
    // i + 1 because the rules are indexed from 0 while a Lua table starts at 1; the merger then
    // finds the first output at index 0 again.
    EXPECT_NEAR(Number("return custom:Evaluate(input)"), 18, 1e-4);
    // Checks the order of the three stages and that each ran once. Another custom:Evaluate before
    // this line would append to calls and break the match.
    EXPECT_EQ(String("return table.concat(calls, ', ')"), "evaluate 1, merge 1, defuzze");
    // The merged values stay readable on the rule set after Evaluate has returned.
    EXPECT_NEAR(Number("return custom.OutputValueSet:Get(10).membershipDegree"), 0.6, 1e-6);

    // The built-in strategies are reachable through a rule set and can be put back.
    Run("builtin = rules.Defuzzer rules.Defuzzer = defuzzer");
    EXPECT_EQ(String("return tostring(rules.Defuzzer ~= nil)"), "true");
    Run("rules.Defuzzer = builtin");
    // Getting 38.75 again shows that the built-in defuzzer survived the round trip through a
    // script global. With the script defuzzer still in place, only output 10 would count, giving
    // 2/3 * 5, about 3.33.
    EXPECT_NEAR(Number("return aggression(20, 0.3)"), 38.75, 1e-4);
}

TEST_F(FuzzyExportsTest, ErrorsReachTheScriptNamingTheCause) {
    Run(kController);
    struct Case {
        const char* code;
        const char* message;
    };
    // The rows run in order on the same globals, and a later row passes rules.Defuzzer again after
    // the nil assignment was refused. The duplicate output variable is reported without any
    // Evaluate call. In the row with variable 77, NOT of an absent variable is 1, so the rule
    // fires fully.
    const Case cases[] = {
        {"distance:Get(5)", "FuzzySet.Get: variable 5 is not in the set"},
        {"FuzzySet({1}):Expr(1)", "FuzzySet.Expr: variable 1 has no FuzzyVariable"},
        {"FuzzyAnd(FuzzyVariableExpression(1), nil)", "FuzzyAnd: operandB is absent"},
        {"FuzzyRuleSet(FuzzySet({10, 10}), {})",
         "CachedOutputsFuzzyValuesMerger: output variable 10 is listed twice"},
        {"local r = FuzzyRuleSet(actions, {FuzzyNot(FuzzyVariableExpression(1)):Then(77)}) "
         "r:Evaluate(FuzzyValueSet())",
         "CachedOutputsFuzzyValuesMerger: variable 77 is not an output variable"},
        {"FuzzyVariable(1, {}):fX(1)", "no such function fX"},
        {"rules.Defuzzer = nil", "value is absent"},
        {"local r = FuzzyRuleSet(actions, {}, {EvaluateRules = function() return nil end}, "
         "rules.OutputsMerger, "
         "rules.Defuzzer) r:Evaluate(FuzzyValueSet())",
         "a script evaluator must return a RuleEvaluator"},
        {"local e = {} function e:Evaluate() error('script broke') end FuzzyNot(e):Evaluate(FuzzyValueSet())",
         "script broke"},
        // A capacity is memory reserved at once: past its bound it is refused, not gigabytes.
        {"FuzzyValueSet(2147483647)", "FuzzyValueSet: size 2147483647 is above the limit of 65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string message = Error(c.code);
        // The expected text only has to occur somewhere in the message, which leaves room for
        // additions such as a script position.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // An output set with an empty slot evaluates nothing and gives NaN.
    EXPECT_TRUE(
        Bool("local r = FuzzyRuleSet(FuzzySet({10})) local v = r:Evaluate(FuzzyValueSet()) return v ~= v"));
}

} // namespace
