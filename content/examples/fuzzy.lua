-- fuzzy.lua: the aggression controller of docs/script-api/fuzzy.md.
--   tankclient --exec content/examples/fuzzy.lua [DISTANCE HEALTH]
-- Prints the rules, then the aggression (5 flee, 50 hold, 95 attack) for a few situations, or for the one
-- given, and quits with 0.
local NEAR, MID, FAR, LOW, OK = 1, 2, 3, 4, 5
local FLEE, HOLD, ATTACK = 10, 11, 12

local distance = FuzzySet({NEAR, MID, FAR})
distance:Set(NEAR, ShoulderMembershipFunction(0, Coords(10, 1), Coords(30, 0), 100))
distance:Set(MID, TriangularMemebershipFunction(Coords(10, 0), Coords(30, 1), Coords(60, 0)))
distance:Set(FAR, ShoulderMembershipFunction(0, Coords(30, 0), Coords(60, 1), 100))

local health = FuzzySet({LOW, OK})
health:Set(LOW, ShoulderMembershipFunction(0, Coords(0.2, 1), Coords(0.5, 0), 1))
health:Set(OK, ShoulderMembershipFunction(0, Coords(0.2, 0), Coords(0.5, 1), 1))

local actions = FuzzySet({FLEE, HOLD, ATTACK})
actions:Set(FLEE, ShoulderMembershipFunction(0, Coords(10, 1), Coords(30, 0), 100))
actions:Set(HOLD, TriangularMemebershipFunction(Coords(30, 0), Coords(50, 1), Coords(70, 0)))
actions:Set(ATTACK, ShoulderMembershipFunction(0, Coords(70, 0), Coords(90, 1), 100))

local rules = FuzzyRuleSet(actions, {
    distance:Expr(NEAR):And(health:Expr(OK)):Then(ATTACK),
    distance:Expr(MID):And(health:Expr(OK)):Then(HOLD),
    distance:Expr(FAR):Then(HOLD),
    health:Expr(LOW):And(distance:Expr(FAR):Not()):Then(FLEE),
})
-- Host lists count from 0.
for i, rule in pairs(rules.rules) do
    print("rule " .. (i + 1) .. ": " .. tostring(rule))
end

-- Built once; only this runs per decision.
local input = FuzzyValueSet(10)
local function aggression(metres, healthLeft)
    input:Clear()
    distance:Evaluate(metres, input)
    health:Evaluate(healthLeft, input)
    return rules:Evaluate(input)
end

local situations = {{20, 0.3}, {80, 0.9}, {5, 1}, {5, 0.1}}
if arg[1] then situations = {{tonumber(arg[1]), tonumber(arg[2] or 1)}} end
for _, s in ipairs(situations) do
    print(string.format("aggression at %g m with health %g: %g", s[1], s[2], aggression(s[1], s[2])))
end
Application.Quit(0)
