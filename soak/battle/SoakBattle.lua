-- The sample battle for a long run (soak/battle): n computer-driven vehicles, half a side each, with the
-- round's line-up of equipment, health and damage. A destroyed vehicle burns for Soak.RespawnSeconds; then
-- its wreck, its fire and its agent go and a fresh vehicle takes its place, so the round never ends and
-- every part of it (spawning, shots, hits, destruction) keeps turning over.
--   SoakBattle.Start(n, seed)  -- loads the battle scene and spawns the vehicles
--   SoakBattle.Status()        -- "loading", "ready", or the reason it could not start
--   SoakBattle.Sample()        -- the Lua heap in KiB after a full collection, and the round's counts
local Match = require "battle.Match"
local Spawn = require "battle.Spawn"

local Soak = {}
_G.SoakBattle = Soak

Soak.RespawnSeconds = 4
Soak.Columns = 10
Soak.Spacing = 6 -- metres between neighbours in a rank
Soak.FirstRank = 62 -- metres from the centre line to a side's first rank
Soak.MaxVehicles = 200

local state = { status = "idle" }

-- The vehicle of slot `slot` (its line-up entry and place never change), as a new record of the match.
local function spawnSlot(m, slot)
    local objId = slot.objId
    local unit = Spawn.Vehicle(slot.model, TankControlType.MODE_AI, objId, objId, Match.Groups[slot.side], slot.x,
        8, slot.z, slot.side == "A" and 0 or 180)
    unit.gameObject.name = slot.side .. slot.index .. "_" .. slot.model
    if slot.equip then Spawn.Equip(unit, slot.equip) end
    local rec = { unit = unit, side = slot.side, hp = Match.Health[slot.model], alive = true, equip = slot.equip,
        weapon = slot.equip and Match.WeaponOfEquip[slot.equip] or "shell", slot = slot }
    m.units[slot.at] = rec
    m.byUnit[objId] = rec
    rec.driver = state.Driver.New(unit, slot.side, m)
    return rec
end

-- A wreck that has burnt long enough is taken away with its fire, and its slot spawns again.
local function respawn(m, dt)
    for i = 1, #m.units do
        local rec = m.units[i]
        if not rec.alive then
            rec.deadFor = (rec.deadFor or 0) + dt
            if rec.deadFor >= Soak.RespawnSeconds then
                if rec.fire and not IsNull(rec.fire) then GameObject.Destroy(rec.fire.gameObject) end
                Spawn.Despawn(rec.unit)
                spawnSlot(m, rec.slot)
                state.respawned = state.respawned + 1
            end
        end
    end
end

local Behavior = {}

function Behavior:Update() end
function Behavior:LateUpdate() end

function Behavior:FixedUpdate(dt)
    local m = state.match
    if state.status ~= "ready" or not m then return end
    m:FixedUpdate(dt)
    respawn(m, dt)
end

local function build(n, seed)
    state.Driver = require "battle.AI"
    Spawn.BuildNavMesh()
    local m = Match.New({ roundSeconds = math.huge, seed = seed, autoplay = false }, nil)
    m.Verdict = function() return nil end -- respawns keep both sides in the fight: the round never ends
    local perSide = { A = math.ceil(n / 2), B = math.floor(n / 2) }
    for _, side in ipairs(Match.Sides) do
        local toward = side == "A" and 1 or -1
        local lineUp = Match.LineUp[side]
        for i = 1, perSide[side] do
            local column, rank = (i - 1) % Soak.Columns, math.floor((i - 1) / Soak.Columns)
            local entry = lineUp[(i - 1) % #lineUp + 1]
            local slot = { side = side, index = i, objId = Match.Groups[side] * 100 + i, model = entry[1],
                equip = entry[2], x = (column - (Soak.Columns - 1) / 2) * Soak.Spacing,
                z = -toward * (Soak.FirstRank - rank * 7), at = #m.units + 1 }
            spawnSlot(m, slot)
        end
    end
    m.started = true
    return m
end

function Soak.Start(n, seed)
    if type(n) ~= "number" or n ~= math.floor(n) or n < 2 or n > Soak.MaxVehicles then
        error("SoakBattle.Start: n must be a whole number from 2 to " .. Soak.MaxVehicles .. ", got " ..
            tostring(n), 2)
    end
    if state.status ~= "idle" then error("SoakBattle.Start: already started", 2) end
    state = { status = "loading", respawned = 0 }
    Managers.BehaviorCallback = Behavior
    Match.BuildWhenLoaded(state, function() return build(n, seed) end)
end

function Soak.Status() return state.status end

-- "luaKiB fired hits destroyed respawned alive inFlight", one line for the host to read.
function Soak.Sample()
    collectgarbage("collect")
    collectgarbage("collect") -- the first pass runs finalizers; what they freed goes in the second
    local m = state.match
    local alive = m and (m:AliveCount("A") + m:AliveCount("B")) or 0
    return string.format("%.3f %d %d %d %d %d %d", collectgarbage("count"), m and m.fired or 0, m and m.hits or 0,
        m and (m.destroyed.A + m.destroyed.B) or 0, state.respawned or 0, alive, m and #m.shots or 0)
end

return Soak
