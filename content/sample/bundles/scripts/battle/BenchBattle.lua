-- battle.BenchBattle: the battle at scale, for `tankclient --bench-battle N`.
--   local Bench = require "battle.BenchBattle"
--   Bench.Start(n)     -- loads the battle scene and spawns n computer-driven vehicles, half a side each
--   Bench.Status()     -- "loading", "ready", or the reason it could not start
--   Bench.Measure()    -- from now on, counts the shots in flight after every fixed step
--   Bench.MeanShots()  -- the mean shots in flight per fixed step since Measure
-- The vehicles are the round's (battle.Match with battle.AI drivers) but cannot be destroyed, and each
-- keeps about Bench.ShotsEach shells in flight, so the load stays the same for the whole run.
local Match = require "battle.Match"
local Spawn = require "battle.Spawn"

local Bench = {}

Bench.ShotsEach = 5
Bench.FireEvery = 2 -- fixed steps between one vehicle's top-up shots
Bench.Columns = 10
Bench.Spacing = 5 -- metres between neighbours in a rank
Bench.FirstRank = 70 -- metres from the centre line to a side's first rank
Bench.MaxVehicles = 200

local state = { status = "idle" }

local Behavior = {}

function Behavior:Update() end
function Behavior:LateUpdate() end

function Behavior:FixedUpdate(dt)
    local m = state.match
    if state.status ~= "ready" or not m then return end
    m:FixedUpdate(dt)
    state.step = state.step + 1
    local mine = state.inFlight
    for i = 1, #m.units do mine[i] = 0 end
    for _, rec in ipairs(m.shots) do
        local i = state.indexOf[rec.owner]
        if i then mine[i] = mine[i] + 1 end
    end
    -- Shells that hit early leave room: a vehicle may hold up to twice its share while the total is short.
    local wanted = Bench.ShotsEach * #m.units
    for i, r in ipairs(m.units) do
        if #m.shots < wanted and mine[i] < 2 * Bench.ShotsEach and (state.step + i) % Bench.FireEvery == 0 then
            local t = r.unit.transform
            m:Shoot(r.unit, "shell", t.position + t.forward * 60 + Vector3(0, 8, 0))
        end
    end
    if state.measuring then
        state.steps = state.steps + 1
        state.shots = state.shots + #m.shots
    end
end

local function spawnAll(n)
    local Driver = require "battle.AI"
    Spawn.BuildNavMesh()
    local m = Match.New({ roundSeconds = math.huge, seed = 1, autoplay = false }, nil)
    local perSide = { A = math.ceil(n / 2), B = math.floor(n / 2) }
    for _, side in ipairs(Match.Sides) do
        local group = Match.Groups[side]
        local toward = side == "A" and 1 or -1
        for i = 1, perSide[side] do
            local column, rank = (i - 1) % Bench.Columns, math.floor((i - 1) / Bench.Columns)
            local x = (column - (Bench.Columns - 1) / 2) * Bench.Spacing
            local z = -toward * (Bench.FirstRank - rank * 6)
            local objId = group * 100 + i
            local model = i % 2 == 0 and "HeavyTank" or "LightTank"
            local unit = Spawn.Vehicle(model, TankControlType.MODE_AI, objId, objId, group, x, 8, z,
                side == "A" and 0 or 180)
            unit.gameObject.name = side .. i .. "_" .. model
            local rec = { unit = unit, side = side, hp = math.huge, alive = true, weapon = "shell" }
            m.units[#m.units + 1] = rec
            m.byUnit[objId] = rec
            rec.driver = Driver.New(unit, side, m)
        end
    end
    state.indexOf, state.inFlight = {}, {}
    for i, r in ipairs(m.units) do state.indexOf[r] = i end
    m.started = true
    return m
end

function Bench.Start(n)
    if type(n) ~= "number" or n ~= math.floor(n) or n < 1 or n > Bench.MaxVehicles then
        error("battle.BenchBattle.Start: n must be a whole number from 1 to " .. Bench.MaxVehicles ..
            ", got " .. tostring(n), 2)
    end
    if state.status ~= "idle" then error("battle.BenchBattle.Start: already started", 2) end
    state = { status = "loading", step = 0, steps = 0, shots = 0, measuring = false }
    Managers.BehaviorCallback = Behavior
    Match.BuildWhenLoaded(state, function() return spawnAll(n) end)
end

function Bench.Status() return state.status end

function Bench.Measure()
    state.measuring, state.steps, state.shots = true, 0, 0
end

function Bench.MeanShots()
    if state.steps == 0 then return 0 end
    return state.shots / state.steps
end

return Bench
