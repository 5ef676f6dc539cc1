-- battle.Match: one round of the sample battle on the scene "battle".
--   local Match = require "battle.Match"
--   local match = Match.New(settings)  -- settings: Match.Settings() read from the sample.* settings
--   match:Start(function(summary) ... end) -- loads, spawns both sides, calls back once at the round's end
-- The round: the player's vehicle (side A) and computer-driven vehicles of both sides, some with an
-- equipment turret; shots whose hit handlers apply damage here; destroyed vehicles burn and drop out;
-- two capture points that take the colour of the side holding them. It ends when a side has no vehicle
-- left or after settings.roundSeconds of game time.
--
-- The computer driver is battle.AI. What this module calls on it:
--   local driver = AI.New(unit, side, match) -- unit: a TankUnit of this round; side: "A" or "B"
--   driver:FixedUpdate(dt)  -- every fixed step while the unit is alive: targets, SetInput, and firing
--                           -- (through match:Shoot) when it chooses
--   driver:Fire()           -- fires at the current target now if it can; the shot or nil
--   driver:Stop()           -- optional: the unit was destroyed; let go of its agent and targets
-- What a driver may call on the match:
--   match:Shoot(unit, kind, aim) -- fires Spawn.Shot(kind, unit, 0, aim) ("shell", "missile", "rocket",
--                                -- "nuke", "laser"; aim a Vector3, or a Transform for the guided kinds);
--                                -- the match owns the shot: its hits, damage, lifetime; returns it or nil
--   match:Enemies(side)          -- the live enemy units of `side`, by ObjId
--   match:Allies(side)           -- the live units of `side`, by ObjId
--   match:IsAlive(unit), match:SideOf(unit)
--   match:CapturePoints()        -- { { position = Vector3, radius = r, holder = "A"|"B"|nil }, ... }
--   match:Random()               -- the round's seeded generator: a number in [0, 1)
--   match.Time                   -- game seconds since the round began
local Spawn = require "battle.Spawn"
local Remote = require "battle.Remote"

local Match = {}
Match.__index = Match

Match.Sides = { "A", "B" }
Match.Groups = { A = 1, B = 2 }
-- Each side's line-up: model and mounted equipment (nil: the base gun only). Side A's first is the player.
Match.LineUp = {
    A = { { "LightTank" }, { "HeavyTank", "Missile" }, { "LightTank", "Laser" }, { "HeavyTank", "Gatling" } },
    B = { { "LightTank" }, { "HeavyTank", "Rocket" }, { "LightTank", "Laser" }, { "HeavyTank", "Nuke" } },
}
-- What each mounted equipment fires; a vehicle without one fires shells from its own gun.
Match.WeaponOfEquip = { Gatling = "shell", Laser = "laser", Missile = "missile", Rocket = "rocket", Nuke = "nuke" }
Match.Health = { LightTank = 300, HeavyTank = 480 }
-- Damage of one hit; a beam's per fixed step that it touches the vehicle.
Match.DamageOf = { shell = 20, gatling = 8, missile = 35, rocket = 30, nuke = 60, laser = 1.5 }
-- Game seconds a shot lives at most (a beam shines this long).
Match.ShotLife = { shell = 2.5, missile = 6, rocket = 5, nuke = 8, laser = 0.6 }
Match.CaptureRadius = 8
Match.CaptureSeconds = 3 -- of sole presence before a point changes hands
Match.Colors = { A = Color(0.2, 0.45, 1, 1), B = Color(1, 0.3, 0.2, 1), none = Color(0.85, 0.85, 0.85, 1) }
Match.CameraOrbit = { 9, 3.5 } -- distance and height behind the player's vehicle
Match.Scene = { archive = "scenes/battle", name = "Battle" }

-- The round's settings from the sample.* settings, with their defaults.
function Match.Settings()
    local s = {
        roundSeconds = Settings.GetDouble("sample.roundSeconds", 120),
        seed = Settings.GetDouble("sample.seed", 1),
        autoplay = Settings.GetString("sample.autoplay", "false"),
    }
    if s.roundSeconds ~= s.roundSeconds or s.roundSeconds <= 0 or s.roundSeconds == math.huge then
        error("sample.roundSeconds must be a positive number of seconds, got " ..
            Settings.GetString("sample.roundSeconds", ""), 0)
    end
    if s.seed ~= math.floor(s.seed) or s.seed < 0 or s.seed > 2147483647 then
        error("sample.seed must be a whole number from 0 to 2147483647, got " ..
            Settings.GetString("sample.seed", ""), 0)
    end
    local a = s.autoplay:lower()
    if a == "true" or a == "1" then s.autoplay = true
    elseif a == "false" or a == "0" or a == "" then s.autoplay = false
    else error("sample.autoplay must be true or false, got " .. s.autoplay, 0) end
    return s
end

-- A new round with `settings` (Match.Settings()); `status`, a battle.Status, hears of its events.
function Match.New(settings, status)
    local m = setmetatable({}, Match)
    m.settings = settings
    m.status = status
    m.Time = 0
    m.units = {}      -- every vehicle's record, by spawn order: { unit, side, hp, driver, alive }
    m.byUnit = {}     -- ObjId -> record
    m.shots = {}      -- shots in flight: { shot, kind, record, age, stopped, hitSomeone }
    m.pool = {}       -- kind -> shots taken back
    m.points = {}     -- capture points: { point, position, radius, holder, claimant, progress }
    m.fired, m.hits = 0, 0
    m.destroyed = { A = 0, B = 0 }
    m.rng = settings.seed % 2147483647
    if m.rng == 0 then m.rng = 1 end
    m.over = false
    return m
end

-- Park-Miller: the same numbers for the same seed on every machine.
function Match:Random()
    self.rng = (self.rng * 16807) % 2147483647
    return (self.rng - 1) / 2147483646
end

-- The record of a unit of this round, or nil.
local function recordOf(self, unit)
    if unit == nil or IsNull(unit) then return nil end
    return self.byUnit[unit.ObjId]
end

function Match:IsAlive(unit)
    local r = recordOf(self, unit)
    return r ~= nil and r.alive
end

function Match:SideOf(unit)
    local r = recordOf(self, unit)
    return r and r.side or nil
end

local function live(self, pick)
    local out = {}
    for _, r in ipairs(self.units) do
        if r.alive and pick(r.side) then out[#out + 1] = r.unit end
    end
    return out
end
function Match:Enemies(side) return live(self, function(s) return s ~= side end) end
function Match:Allies(side) return live(self, function(s) return s == side end) end

function Match:CapturePoints()
    local out = {}
    for i, p in ipairs(self.points) do
        out[i] = { position = p.position, radius = p.radius, holder = p.holder }
    end
    return out
end

function Match:AliveCount(side)
    local n = 0
    for _, r in ipairs(self.units) do
        if r.alive and r.side == side then n = n + 1 end
    end
    return n
end

function Match:ShotsInFlight()
    return #self.shots
end

function Match:WeaponOf(unit)
    local r = recordOf(self, unit)
    return r and r.weapon or "shell"
end

local function marker(name)
    local go = GameObject.Find(name)
    if go == nil or IsNull(go) then error("the battle scene has no marker " .. name, 0) end
    return go.transform
end

local PROBE = 20
local function groundBelow(p)
    local found, hit = Physics.Raycast(Vector3(p.x, p.y + PROBE, p.z), Vector3.down, PROBE * 2,
        Spawn.BeamBlockMask, QueryTriggerInteraction.Ignore)
    return found and hit.point.y or p.y
end

-- Damage to a vehicle's record from a shot of `record`; destroys it at 0.
function Match:ApplyDamage(victim, amount, from)
    if not victim.alive or self.over then return end
    victim.hp = victim.hp - amount
    if victim.hp > 0 then return end
    victim.hp = 0
    victim.alive = false
    self.destroyed[victim.side] = self.destroyed[victim.side] + 1
    local unit = victim.unit
    if victim.driver and victim.driver.Stop then victim.driver:Stop() end
    if unit.ControlType ~= TankControlType.MODE_OWNER then unit:SetInput(0, 0) end
    unit:SetCanControl(false)
    unit:ChangeDestroyMaterial()
    unit:SetUnitState(TankStateType.DESTROY)
    -- A wreck is no side's vehicle any more: the turrets' searches and the sight tests pass it over.
    unit:SetLayerOnAll("DestroyVehicle")
    local p = unit.transform.position
    local fire = Spawn.Effect("hit", p.x, p.y + 1, p.z)
    fire:SetFollow(unit.transform)
    victim.fire = fire -- whoever takes the wreck away puts the fire out with it
    if self.status then
        self.status:Event(string.format("%s destroyed %s", from and from.unit.gameObject.name or "?",
            unit.gameObject.name))
    end
end

-- The hit handler of one shot: damage to the other side's live vehicles, a hit to the first scenery piece.
-- A bullet, missile, rocket or nuke stops at the first thing that is not its firer; a beam goes through
-- vehicles and hurts each enemy in it every step.
local function onHits(self, rec, hits, count)
    if rec.stopped then return true end
    local owner = rec.owner
    for i = 0, count - 1 do
        local target, what = Spawn.HitTarget(hits[i].collider)
        if target ~= owner.unit then
            if what == "vehicle" then
                local victim = self.byUnit[target.ObjId]
                if victim and victim.alive and victim.side ~= owner.side then
                    if not rec.hitSomeone then
                        rec.hitSomeone = true
                        self.hits = self.hits + 1
                        Remote.Hit(owner.unit, rec.remoteId, Match.DamageOf[rec.damageKind], hits[i].point)
                    end
                    self:ApplyDamage(victim, Match.DamageOf[rec.damageKind], owner)
                end
            elseif what == "scenery" and not rec.hitScenery then
                rec.hitScenery = true
                target:Hit(owner.unit.transform, 2, true)
            end
            if rec.kind ~= "laser" then
                rec.stopped = true
                return true
            end
        end
    end
    return false
end

-- One handler per shot, set when the shot is first made and kept while it waits in the pool (setting a
-- new function as Callback costs the host allocations on every shot); `slot.rec` is the current flight.
local function handler(self, slot)
    return function(hits, count)
        local rec = slot.rec
        if not rec then return true end
        return onHits(self, rec, hits, count)
    end
end

-- Fires `kind` from `unit`'s current turret at `aim`; the match keeps the shot until it ends.
function Match:Shoot(unit, kind, aim)
    if self.over then return nil end
    local owner = recordOf(self, unit)
    if not owner or not owner.alive then return nil end
    local pooled = self.pool[kind] and table.remove(self.pool[kind]) or nil
    local shot = Spawn.Shot(kind, unit, 0, aim, pooled and pooled.shot)
    local rec = { shot = shot, kind = kind, owner = owner, age = 0, stopped = false, hitSomeone = false,
        damageKind = (owner.equip == "Gatling") and "gatling" or kind }
    local slot = pooled and pooled.slot
    if slot then
        slot.rec = rec
    else
        slot = { rec = rec }
        shot.Callback = handler(self, slot)
    end
    rec.slot = slot
    rec.remoteId = Remote.Fired(unit, kind, aim, shot)
    self.shots[#self.shots + 1] = rec
    self.fired = self.fired + 1
    return shot
end

local function retire(self, rec)
    local shot = rec.shot
    if IsNull(shot) then return end
    rec.slot.rec = nil
    shot:StopAllSounds()
    shot.gameObject:SetActive(false)
    self.pool[rec.kind] = self.pool[rec.kind] or {}
    table.insert(self.pool[rec.kind], { shot = shot, slot = rec.slot })
end

local function ageShots(self, dt)
    local shots, kept = self.shots, 0
    for i = 1, #shots do
        local rec = shots[i]
        rec.age = rec.age + dt
        if rec.stopped or rec.age >= Match.ShotLife[rec.kind] or IsNull(rec.shot) then
            retire(self, rec)
        else
            kept = kept + 1
            shots[kept] = rec
        end
    end
    for i = #shots, kept + 1, -1 do shots[i] = nil end
end

local function updateCapture(self, dt)
    for _, p in ipairs(self.points) do
        local present = {}
        for _, r in ipairs(self.units) do
            if r.alive then
                local q = r.unit.transform.position
                local dx, dz = q.x - p.position.x, q.z - p.position.z
                if dx * dx + dz * dz <= p.radius * p.radius then present[r.side] = true end
            end
        end
        local only = nil
        if present.A and not present.B then only = "A" elseif present.B and not present.A then only = "B" end
        if only and only ~= p.holder then
            if p.claimant ~= only then p.claimant, p.progress = only, 0 end
            p.progress = p.progress + dt
            if p.progress >= Match.CaptureSeconds then
                p.holder, p.claimant, p.progress = only, nil, 0
                p.point:SetColor(Match.Colors[only])
                if self.status then self.status:Event(string.format("capture point %d taken by %s", p.id, only)) end
            end
        elseif not only then
            p.claimant, p.progress = nil, 0
        end
    end
end

function Match:CaptureState()
    local parts = {}
    for i, p in ipairs(self.points) do
        parts[i] = string.format("%d:%s", p.id, p.holder or (p.claimant and (p.claimant:lower()) or "-"))
    end
    return table.concat(parts, " ")
end

-- The winner once the round is over, or nil while it goes on: the only side left, or at the time limit
-- the side with more vehicles alive, then the one holding more capture points; else "none".
function Match:Verdict()
    local a, b = self:AliveCount("A"), self:AliveCount("B")
    if a == 0 and b == 0 then return "none" end
    if a == 0 then return "B" end
    if b == 0 then return "A" end
    if self.Time < self.settings.roundSeconds then return nil end
    if a ~= b then return a > b and "A" or "B" end
    local held = { A = 0, B = 0 }
    for _, p in ipairs(self.points) do
        if p.holder then held[p.holder] = held[p.holder] + 1 end
    end
    if held.A ~= held.B then return held.A > held.B and "A" or "B" end
    return "none"
end

function Match:FixedUpdate(dt)
    if self.over then return end
    self.Time = self.Time + dt
    for _, r in ipairs(self.units) do
        if r.alive and r.driver then r.driver:FixedUpdate(dt) end
    end
    Remote.FixedUpdate(dt)
    ageShots(self, dt)
    updateCapture(self, dt)
    local winner = self:Verdict()
    if winner then
        self.over = true
        self.winner = winner
        for _, rec in ipairs(self.shots) do retire(self, rec) end
        self.shots = {}
        if self.onEnd then self.onEnd(self) end
    end
end

-- The player's shots from the input device: Action1 the base gun's shell, Action2 the equipment's.
function Match:PlayerInput()
    local r = self.player
    if not r or not r.alive or r.driver or self.over then return end
    local device = InputDevice.ActiveDevice
    if device == nil then return end
    if device:GetControl(InputControlType.Action1).WasPressed then
        local unit = r.unit
        local t = unit.transform
        self:Shoot(unit, r.weapon, t.position + t.forward * 60 + Vector3(0, 1.2, 0))
    end
end

local function spawnSide(self, side, Driver)
    local group = Match.Groups[side]
    for i, entry in ipairs(Match.LineUp[side]) do
        local model, equip = entry[1], entry[2]
        local at = marker("Spawn" .. side .. i)
        local p = at.position
        local objId = group * 100 + i
        local isPlayer = side == "A" and i == 1
        local control = TankControlType.MODE_AI
        if isPlayer then
            if self.settings.autoplay then
                GlobalData.Guid = objId
                GlobalData.GroupId = group
            else
                control = TankControlType.MODE_OWNER
            end
        end
        local unit = Spawn.Vehicle(model, control, objId, objId, group, p.x, p.y + 1, p.z, at.eulerAngles.y)
        unit.gameObject.name = (isPlayer and "Player" or (side .. i)) .. "_" .. model
        if equip then Spawn.Equip(unit, equip) end
        local rec = { unit = unit, side = side, hp = Match.Health[model], alive = true, equip = equip,
            weapon = equip and Match.WeaponOfEquip[equip] or "shell" }
        self.units[#self.units + 1] = rec
        self.byUnit[objId] = rec
        if isPlayer then self.player = rec end
        if control == TankControlType.MODE_AI then rec.driver = Driver.New(unit, side, self) end
        if Spawn.Screen then Spawn.HUD(unit, 4) end
    end
end

local function build(self)
    -- Required here, so that a fault in the driver's module stops the round with its message.
    local Driver = require "battle.AI"
    Spawn.BuildNavMesh()
    GlobalData.OpMode = 1 -- the stick drives in the hull's frame
    local camera = Spawn.BattleInterface(nil)
    for n = 1, 2 do
        local at = marker("CapturePoint" .. n).position
        local point = Spawn.Scenery("capturepoint", at.x, at.y, at.z)
        point:SetColor(Match.Colors.none)
        local zone = point.gameObject:GetComponentInChildren(Trigger)
        local id = 900 + n
        if zone ~= nil and not IsNull(zone) then
            GlobalData.AddRoomObj(id, zone)
            Spawn.CaptureMarker(id, point.transform)
        end
        self.points[n] = { id = n, point = point, position = at, radius = Match.CaptureRadius, holder = nil,
            claimant = nil, progress = 0 }
    end
    for _, kind in ipairs({ "crate", "tree" }) do
        local n = 1
        while true do
            local name = (kind == "crate" and "Crate" or "Tree") .. n
            local go = GameObject.Find(name)
            if go == nil or IsNull(go) then break end
            local p = go.transform.position
            Spawn.Scenery(kind, p.x, groundBelow(p), p.z)
            n = n + 1
        end
    end
    for _, side in ipairs(Match.Sides) do spawnSide(self, side, Driver) end
    -- The battle camera rides behind the player's vehicle (orbit mode), which its turret aims by.
    local me = self.player.unit
    camera:SetFollow(me.transform, me.gameObject.name, Match.CameraOrbit[1], Match.CameraOrbit[2], 1)
    if self.settings.autoplay then
        self.player.driver = Driver.New(self.player.unit, "A", self)
    end
    Remote.Start(self)
end

-- Loads the battle scene, which replaces the active one (Main, which runs the round, stays), and the
-- battle content; then calls `onLoaded()`, or `onLoaded(why)` when either cannot be had.
function Match.LoadBattle(onLoaded)
    local rm = Managers.ResourceManager
    if rm == nil then return onLoaded("there is no ResourceManager") end
    if rm:GetAssetFileInfo(Match.Scene.archive) == nil then rm:LoadIndexFile(false) end
    if rm:GetAssetFileInfo(Match.Scene.archive) == nil then
        return onLoaded("the asset index has no archive " .. Match.Scene.archive)
    end
    local main = GameObject.Find("Main")
    if main ~= nil and not IsNull(main) then GameObject.DontDestroyOnLoad(main) end
    rm:LoadAsset(Match.Scene.archive, function()
        Spawn.Load(function(err) onLoaded(err) end)
    end, { Match.Scene.name })
end

-- `Match.LoadBattle`, then `state.match = make()`; `state.status` becomes "ready", or says why not.
function Match.BuildWhenLoaded(state, make)
    Match.LoadBattle(function(err)
        if err then
            state.status = tostring(err)
            return
        end
        local ok, m = pcall(make)
        if not ok then
            state.status = tostring(m)
            return
        end
        state.match = m
        state.status = "ready"
    end)
end

-- Loads the scene and the battle content, builds the round and calls `onEnd(match)` once it is over,
-- or `onEnd(nil, why)` when it could not start.
function Match:Start(onEnd)
    Match.LoadBattle(function(err)
        if err then return onEnd(nil, err) end
        local ok, why = pcall(build, self)
        if not ok then return onEnd(nil, tostring(why)) end
        self.onEnd = onEnd
        self.started = true
    end)
end

return Match
