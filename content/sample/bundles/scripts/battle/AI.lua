-- battle.AI: the computer driver of a vehicle of the sample battle (the interface battle.Match calls).
--   local driver = AI.New(unit, side, match)
--   driver:FixedUpdate(dt) -- each fixed step while the unit is alive
--   driver:Fire()          -- fires at the current target now if it can; the shot or nil
--   driver:Stop()          -- the unit was destroyed
-- It sees what a player would: its turret's target search, positions, and the scenery between; never
-- another vehicle's health or inputs. Per step it reads GetInputs, asks battle.AIFuzzy for throttle and
-- steering and calls SetInput; searches, path updates and sight tests run every few steps.
local AIFuzzy = require "battle.AIFuzzy"
local VehicleConfig = require "battle.VehicleConfig"

local AI = {}
AI.__index = AI

AI.Settings = {
    searchSteps = 10,  -- fixed steps between target searches (staggered by ObjId)
    pathSteps = 25,    -- fixed steps between path updates towards a moving target
    agentLead = 6,     -- metres: an agent further ahead than this is brought back to the vehicle
    stuckSeconds = 2,  -- driving with gas this long while moving less than stuckDistance: back off
    stuckDistance = 0.5,
    backSeconds = 1.2,
    holdGas = 0.08,    -- a decided throttle below this holds the vehicle still
    -- How far each kind reaches (metres) and the seconds between its shots.
    Range = { shell = 70, laser = 60, missile = 110, rocket = 110, nuke = 120 },
    Reload = { shell = 1.5, laser = 2.5, missile = 4, rocket = 3.5, nuke = 8 },
    Guided = { missile = true, rocket = true, nuke = true },
}

local S = AI.Settings
local abs = math.abs

function AI.New(unit, side, match)
    if unit == nil or IsNull(unit) then error("AI.New: unit is absent", 2) end
    if side ~= "A" and side ~= "B" then error("AI.New: side must be \"A\" or \"B\", got " .. tostring(side), 2) end
    local weapon = match:WeaponOf(unit)
    local self = setmetatable({
        unit = unit, side = side, match = match, weapon = weapon,
        range = S.Range[weapon] or S.Range.shell,
        reloadTime = S.Reload[weapon] or S.Reload.shell,
        guided = S.Guided[weapon] == true,
        step = unit.ObjId % S.searchSteps, -- staggers the drivers' searches over the steps
        target = nil, moving = false, blocked = 1,
        reload = match:Random() * 1.5,
        stuckFor = 0, backFor = 0, backSteer = 1, lastX = 0, lastZ = 0,
        Gas = 0, Steer = 0, -- the last inputs given, for the tests and the status
        stopped = false,
    }, AI)
    local p = unit.transform.position
    self.lastX, self.lastZ = p.x, p.z
    return self
end

local function alive(self, u)
    return u ~= nil and not IsNull(u) and self.match:IsAlive(u) and self.match:SideOf(u) ~= self.side
end

-- The turret's search first (best first, only what its sight reaches); else the nearest live enemy by
-- position, which every client knows.
function AI:FindTarget()
    local unit = self.unit
    local turret = unit:GetCurTurret()
    if turret ~= nil and not IsNull(turret) then
        turret:FindTargetNLOS()
        if IsNull(unit) then return nil end
        local seen = turret.AimedUnits
        for i = 0, #seen - 1 do
            local u = seen[i]
            if u == self.target and alive(self, u) then return u end
        end
        for i = 0, #seen - 1 do
            local u = seen[i]
            if alive(self, u) then return u end
        end
    end
    if alive(self, self.target) then return self.target end
    local best, bestD
    local p = unit.transform.position
    for _, e in ipairs(self.match:Enemies(self.side)) do
        local q = e.transform.position
        local dx, dz = q.x - p.x, q.z - p.z
        local d = dx * dx + dz * dz
        if not bestD or d < bestD then best, bestD = e, d end
    end
    return best
end

function AI:SetTarget(target)
    if target == self.target then return end
    self.target = target
    local unit = self.unit
    if target then
        unit:AISetAttackTarget(target.gameObject)
        unit:AISetMoveTarget(target.gameObject) -- starts the agent from the vehicle
        self.moving = true
    else
        unit:AISetAttackTarget(nil)
        unit:AISetMoveTarget(nil) -- stops the vehicle and its agent
        self.moving = false
        self.Gas, self.Steer = 0, 0
    end
end

-- Whether scenery stands between the gun and the target's aimed point.
local sightMask = VehicleConfig.TankBarrierTestLayerMask
function AI:SightBlocked()
    local turret = self.unit:GetCurTurret()
    local from = (turret ~= nil and not IsNull(turret)) and turret.Gunbase.position or self.unit.transform.position
    local hit = Physics.Linecast(from, self.target:GetAimedPoint(), sightMask, QueryTriggerInteraction.Ignore)
    return hit
end

function AI:Stop()
    if self.stopped then return end
    self.stopped = true
    local unit = self.unit
    self.target = nil
    if unit ~= nil and not IsNull(unit) then
        unit:AISetAttackTarget(nil)
        unit:AISetMoveTarget(nil)
    end
end

function AI:Fire()
    local target = self.target
    if self.stopped or not alive(self, target) then return nil end
    local aim = self.guided and target.transform or target:GetAimedPoint()
    -- A refused shot waits out the reload too, rather than being asked for again every step.
    self.reload = self.reloadTime
    return self.match:Shoot(self.unit, self.weapon, aim)
end

-- Moved too little while driving: reverse for a moment, turning the other way, then take the path again.
local function watchStuck(self, dt)
    local p = self.unit.transform.position
    local dx, dz = p.x - self.lastX, p.z - self.lastZ
    if dx * dx + dz * dz > S.stuckDistance * S.stuckDistance then
        self.lastX, self.lastZ, self.stuckFor = p.x, p.z, 0
    elseif abs(self.Gas) > 0.3 then
        self.stuckFor = self.stuckFor + dt
        if self.stuckFor >= S.stuckSeconds then
            self.stuckFor, self.backFor = 0, S.backSeconds
            self.backSteer = self.Steer >= 0 and -1 or 1
        end
    else
        self.lastX, self.lastZ, self.stuckFor = p.x, p.z, 0
    end
end

function AI:FixedUpdate(dt)
    if self.stopped then return end
    local unit, match = self.unit, self.match
    if IsNull(unit) or not match:IsAlive(unit) then return end
    self.step = self.step + 1
    self.reload = self.reload - dt

    if self.step % S.searchSteps == 0 or (self.target and not alive(self, self.target)) then
        self:SetTarget(self:FindTarget())
        if IsNull(unit) then return end
        if self.target then self.blocked = self:SightBlocked() and 1 or 0 end
    end
    local target = self.target
    if not target then
        unit:SetInput(0, 0)
        return
    end

    local toAgentAngle, _, axisY, toAgent2D, _, targetDistance, _, gunBlocked =
        unit:GetInputs()
    if self.backFor > 0 then
        self.backFor = self.backFor - dt
        self.Gas, self.Steer = -0.7, self.backSteer
        unit:SetInput(self.Gas, self.Steer)
        if self.backFor <= 0 then unit:AIStartMove(true) end
        return
    end

    local ratio = targetDistance >= 0 and targetDistance / self.range or 3
    local gas, steer = AIFuzzy.Decide(ratio, toAgentAngle, self.blocked)
    -- Holding is for a target in reach with a free line; a stop elsewhere turns on the spot.
    local hold = abs(gas) < S.holdGas and ratio <= 1 and self.blocked == 0
    if hold then
        gas, steer = 0, 0
        if self.moving then
            unit:AIStopMove(true)
            self.moving = false
        end
    else
        if not self.moving then
            unit:AIStartMove(true)
            self.moving = true
        elseif toAgent2D > S.agentLead then
            unit:AIStartMove(true)
        elseif self.step % S.pathSteps == 0 then
            unit:AIStartMove(false)
        end
        steer = axisY < 0 and -steer or steer
    end
    self.Gas, self.Steer = gas, steer
    unit:SetInput(gas, steer)
    if self.step % S.searchSteps == 0 then watchStuck(self, dt * S.searchSteps) end

    -- Fire when in reach: a shell or beam once the gun's line is free to the target, a guided shot once
    -- no scenery stands between.
    if self.reload <= 0 and targetDistance >= 0 and targetDistance <= self.range then
        local free
        if self.guided then free = self.blocked == 0 else free = not gunBlocked end
        if free then self:Fire() end
    end
end

return AI
