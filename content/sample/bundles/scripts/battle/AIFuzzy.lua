-- battle.AIFuzzy: the computer driver's fuzzy controller, built once and shared by every driver.
--   local AIFuzzy = require "battle.AIFuzzy"
--   local gas, steer = AIFuzzy.Decide(range, angle, blocked)
-- range: distance to the target over the weapon's reach (1 = at the edge of it); angle: degrees, 0 to 180,
-- between the hull's heading and the way to go; blocked: 1 when scenery stands in the sight line, else 0.
-- gas: 0 to 1 (the driver backs off only when stuck); steer: 0 to 1, the caller gives it the turn's sign.
local AIFuzzy = {}

-- Linguistic variables.
local CLOSE, MID, FAR = 1, 2, 3
local STRAIGHT, SLIGHT, SIDE, BEHIND = 4, 5, 6, 7
local CLEAR, BLOCKED = 8, 9
local STOP, SLOW, FULL = 21, 22, 23
local NONE, GENTLE, HARD = 30, 31, 32
AIFuzzy.Vars = { CLOSE = CLOSE, MID = MID, FAR = FAR, STRAIGHT = STRAIGHT, SLIGHT = SLIGHT, SIDE = SIDE,
    BEHIND = BEHIND, CLEAR = CLEAR, BLOCKED = BLOCKED, STOP = STOP, SLOW = SLOW,
    FULL = FULL, NONE = NONE, GENTLE = GENTLE, HARD = HARD }

local function tri(a, b, c) return TriangularMemebershipFunction(Coords(a, 0), Coords(b, 1), Coords(c, 0)) end
local function left(minX, a, b, maxX) return ShoulderMembershipFunction(minX, Coords(a, 1), Coords(b, 0), maxX) end
local function right(minX, a, b, maxX) return ShoulderMembershipFunction(minX, Coords(a, 0), Coords(b, 1), maxX) end

-- Range over reach: close inside a third of it, far from about the reach on.
local range = FuzzySet({ CLOSE, MID, FAR })
range:Set(CLOSE, left(0, 0.15, 0.35, 3))
range:Set(MID, tri(0.15, 0.5, 0.95))
range:Set(FAR, right(0, 0.75, 1.05, 3))

local angle = FuzzySet({ STRAIGHT, SLIGHT, SIDE, BEHIND })
angle:Set(STRAIGHT, left(0, 2, 10, 180))
angle:Set(SLIGHT, tri(2, 15, 40))
angle:Set(SIDE, tri(20, 60, 110))
angle:Set(BEHIND, right(0, 70, 120, 180))

local sight = FuzzySet({ CLEAR, BLOCKED })
sight:Set(CLEAR, left(0, 0, 1, 1))
sight:Set(BLOCKED, right(0, 0, 1, 1))

local gasTerms = FuzzySet({ STOP, SLOW, FULL })
gasTerms:Set(STOP, tri(-0.3, 0, 0.3))
gasTerms:Set(SLOW, tri(0.1, 0.45, 0.8))
gasTerms:Set(FULL, tri(0.7, 1, 1.3))

local steerTerms = FuzzySet({ NONE, GENTLE, HARD })
steerTerms:Set(NONE, tri(-0.2, 0, 0.2))
steerTerms:Set(GENTLE, tri(0.1, 0.35, 0.6))
steerTerms:Set(HARD, tri(0.7, 1, 1.3))

local ahead = angle:Expr(STRAIGHT):Or(angle:Expr(SLIGHT))
local turning = angle:Expr(SIDE):Or(angle:Expr(BEHIND))

AIFuzzy.Gas = FuzzyRuleSet(gasTerms, {
    -- Far: close in, slower while still turning, turn on the spot when the way lies behind.
    range:Expr(FAR):And(ahead):Then(FULL),
    range:Expr(FAR):And(angle:Expr(SIDE)):Then(SLOW),
    angle:Expr(BEHIND):Then(STOP),
    -- In reach with a free line: hold and shoot; behind scenery: go round it along the path.
    range:Expr(MID):And(sight:Expr(CLEAR)):Then(STOP),
    range:Expr(MID):And(sight:Expr(BLOCKED)):And(ahead):Then(FULL),
    range:Expr(MID):And(sight:Expr(BLOCKED)):And(angle:Expr(SIDE)):Then(SLOW),
    range:Expr(CLOSE):And(sight:Expr(BLOCKED)):And(angle:Expr(BEHIND):Not()):Then(SLOW),
    range:Expr(CLOSE):And(sight:Expr(CLEAR)):Then(STOP),
})

AIFuzzy.Steer = FuzzyRuleSet(steerTerms, {
    angle:Expr(STRAIGHT):Then(NONE),
    angle:Expr(SLIGHT):Then(GENTLE),
    turning:Then(HARD),
})

-- One value set for every decision: each Evaluate overwrites the degrees of its variables.
local values = FuzzyValueSet(16)

function AIFuzzy.Decide(rangeRatio, angleDeg, blocked)
    range:Evaluate(rangeRatio, values)
    angle:Evaluate(angleDeg, values)
    sight:Evaluate(blocked, values)
    return AIFuzzy.Gas:Evaluate(values), AIFuzzy.Steer:Evaluate(values)
end

return AIFuzzy
