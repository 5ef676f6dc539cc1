-- The round's capture points, run by MatchEndToEndTest.cpp: tankclient --seconds 30 --exec CaptureChecks.lua
-- Builds a round of battle.Match, stands the player's vehicle on capture point 1 (side B is 60 m away) and
-- steps the round: the point stays grey while A is taking it, then turns A's colour after 3 s and the
-- status shows it held. Prints "ok NAME" or "FAIL NAME: why", then "checks done", and quits with the
-- number of failures.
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

local function near(a, b)
    return math.abs(a.r - b.r) < 1e-3 and math.abs(a.g - b.g) < 1e-3 and math.abs(a.b - b.b) < 1e-3
end

local match = Match.New({ roundSeconds = 25, seed = 1, autoplay = false }, nil)
local steps, seen = 0, {}
match:Start(function(over, why)
    if not over then
        print("FAIL the round starts: " .. tostring(why))
        failures = failures + 1
        return done()
    end
end)

local point
Managers.BehaviorCallback = {
    Update = function() end,
    FixedUpdate = function(_, dt)
        if not match.started then return end -- the archives load over a few frames
        if steps == 0 then
            point = match.points[1]
            local me = match.player.unit
            me:SetStandPoint(point.position.x, point.position.y, point.position.z, 0, 90, 0, 0, 0, 0)
        end
        steps = steps + 1
        match:FixedUpdate(dt)
        if steps == 50 then seen.taking = { state = match:CaptureState(), holder = point.holder,
            color = point.point.CircleMaterial:GetColor("_TintColor") } end
        if steps == 200 then
            seen.held = { state = match:CaptureState(), holder = point.holder,
                color = point.point.CircleMaterial:GetColor("_TintColor"), list = match:CapturePoints() }
            check("while A takes the point it stays grey and the status says so", function()
                expect(seen.taking.holder == nil, tostring(seen.taking.holder))
                expect(seen.taking.state == "1:a 2:-", seen.taking.state)
                expect(near(seen.taking.color, Match.Colors.none), tostring(seen.taking.color))
            end)
            check("after 3 s alone on it the point is A's, in A's colour", function()
                expect(seen.held.holder == "A", tostring(seen.held.holder))
                expect(seen.held.state == "1:A 2:-", seen.held.state)
                expect(near(seen.held.color, Match.Colors.A), tostring(seen.held.color))
                expect(seen.held.list[1].holder == "A" and seen.held.list[2].holder == nil, "CapturePoints()")
            end)
            done()
        end
    end,
    LateUpdate = function() end,
    OnEscape = function() end,
}
