-- A destroyed vehicle and the time limit, run by MatchEndToEndTest.cpp: tankclient --seconds 30 --exec
-- DestroyChecks.lua. Builds a round of battle.Match (3 s), destroys one of side B's vehicles through the
-- round's damage, and lets the time run out: the wreck burns and drops out, and A, with more vehicles
-- alive, wins. Prints "ok NAME" or "FAIL NAME: why", then "checks done", and quits with the number of
-- failures.
local Match = require "battle.Match"

local failures = 0
local function check(name, fn)
    local ok, why = pcall(fn)
    print((ok and "ok " or "FAIL ") .. name .. (ok and "" or ": " .. tostring(why)))
    if not ok then failures = failures + 1 end
end
local function expect(cond, what)
    if not cond then error(what, 2) end
end
local function done()
    Managers.BehaviorCallback = nil
    print("checks done")
    Application.Quit(failures)
end

local ended = false
local match = Match.New({ roundSeconds = 3, seed = 1, autoplay = false }, nil)
match:Start(function(over, why)
    if not over then
        print("FAIL the round starts: " .. tostring(why))
        failures = failures + 1
        return done()
    end
    ended = true
end)

local victim
Managers.BehaviorCallback = {
    Update = function() end,
    FixedUpdate = function(_, dt)
        if not match.started then return end -- the archives load over a few frames
        if victim == nil then
            victim = match.byUnit[202]
            local unit = victim.unit
            match:ApplyDamage(victim, victim.hp - 1, match.byUnit[101])
            check("damage short of the health leaves the vehicle in the round", function()
                expect(match:IsAlive(unit) and match:AliveCount("B") == 4, "it dropped out")
            end)
            match:ApplyDamage(victim, 1, match.byUnit[101])
            check("the last point of health destroys it: it burns and drops out", function()
                expect(not match:IsAlive(unit), "still alive")
                expect(unit.State == TankStateType.DESTROY, "state " .. tostring(unit.State))
                expect(unit.gameObject.layer == LayerMask.NameToLayer("DestroyVehicle"), "layer")
                expect(match:AliveCount("B") == 3 and match.destroyed.B == 1, "counts")
                for _, u in ipairs(match:Enemies("A")) do expect(u ~= unit, "still an enemy of A") end
            end)
        end
        match:FixedUpdate(dt)
        if ended then
            check("at the time limit the side with more vehicles alive wins", function()
                expect(match.winner == "A", tostring(match.winner))
                expect(math.abs(match.Time - 3) < 0.03, tostring(match.Time))
            end)
            done()
        end
    end,
    LateUpdate = function() end,
    OnEscape = function() end,
}
