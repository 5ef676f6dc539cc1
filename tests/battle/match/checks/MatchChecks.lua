-- The round's rules, run by MatchEndToEndTest.cpp: tankclient --seconds 30 --exec MatchChecks.lua PART
-- Each part builds a round of battle.Match itself and steps it:
--   capture: stands the player's vehicle on capture point 1 (side B is 60 m away): the point stays grey
--            while A is taking it, then turns A's colour after 3 s and the status shows it held;
--   destroy: a 3 s round; one of side B's vehicles is destroyed through the round's damage and the time
--            runs out: the wreck burns and drops out, and A, with more vehicles alive, wins.
-- Prints "ok NAME" or "FAIL NAME: why", then "checks done", and quits with the number of failures.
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

-- Starts a round of `roundSeconds` and calls step(match, n, over) before each of its fixed steps once it is
-- built (n counting from 1; over: the round has ended), then steps it.
local function play(roundSeconds, step)
    local over = false
    local match = Match.New({ roundSeconds = roundSeconds, seed = 1, autoplay = false }, nil)
    match:Start(function(ended, why)
        if not ended then
            print("FAIL the round starts: " .. tostring(why))
            failures = failures + 1
            return done()
        end
        over = true
    end)
    local n = 0
    Managers.BehaviorCallback = {
        Update = function() end,
        FixedUpdate = function(_, dt)
            if not match.started then return end -- the archives load over a few frames
            n = n + 1
            if step(match, n, over) then return end
            match:FixedUpdate(dt)
        end,
        LateUpdate = function() end,
        OnEscape = function() end,
    }
end

local function near(a, b)
    return math.abs(a.r - b.r) < 1e-3 and math.abs(a.g - b.g) < 1e-3 and math.abs(a.b - b.b) < 1e-3
end

local parts = {}

function parts.capture()
    local point
    local function seen(match)
        return { state = match:CaptureState(), holder = point.holder,
            color = point.point.CircleMaterial:GetColor("_TintColor") }
    end
    local taking
    play(25, function(match, n)
        if n == 1 then
            point = match.points[1]
            local me = match.player.unit
            me:SetStandPoint(point.position.x, point.position.y, point.position.z, 0, 90, 0, 0, 0, 0)
        elseif n == 51 then
            taking = seen(match)
        elseif n == 201 then
            local held = seen(match)
            local list = match:CapturePoints()
            check("while A takes the point it stays grey and the status says so", function()
                expect(taking.holder == nil, tostring(taking.holder))
                expect(taking.state == "1:a 2:-", taking.state)
                expect(near(taking.color, Match.Colors.none), tostring(taking.color))
            end)
            check("after 3 s alone on it the point is A's, in A's colour", function()
                expect(held.holder == "A", tostring(held.holder))
                expect(held.state == "1:A 2:-", held.state)
                expect(near(held.color, Match.Colors.A), tostring(held.color))
                expect(list[1].holder == "A" and list[2].holder == nil, "CapturePoints()")
            end)
            done()
            return true
        end
    end)
end

function parts.destroy()
    play(3, function(match, n, over)
        if n == 1 then
            local victim = match.byUnit[202]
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
        elseif over then
            check("at the time limit the side with more vehicles alive wins", function()
                expect(match.winner == "A", tostring(match.winner))
                expect(math.abs(match.Time - 3) < 0.03, tostring(match.Time))
            end)
            done()
            return true
        end
    end)
end

local part = parts[arg[1] or ""]
if part == nil then
    print("usage: MatchChecks.lua capture|destroy")
    Application.Quit(2)
    return
end
part()
