-- battle.AI: the computer driver of a vehicle of the sample battle (the interface battle.Match calls).
--   local driver = AI.New(unit, side, match)
--   driver:FixedUpdate(dt) -- each fixed step while the unit is alive
--   driver:Fire()          -- fires at the current target now if it can; the shot or nil
--   driver:Stop()          -- the unit was destroyed
-- It sees what a player would: its turret's target search, positions, and the scenery between; never
-- another vehicle's health or inputs. Per step it reads GetInputs, asks battle.AIFuzzy for throttle and
-- steering and calls SetInput; searches, path updates and sight tests run every few steps.
-- Capturers (an ObjId that is a multiple of Settings.captureEvery) with no enemy in reach drive to a capture
-- point their side does not hold and wait inside it until the match gives it to their side; an enemy in
-- reach comes first.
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
    captureEvery = 4,  -- a driver whose ObjId is a multiple of this goes for capture points
    captureHold = 0.6, -- inside this share of a point's radius a capturer stops and waits
    fightReach = 60,   -- metres: a capturer fights an enemy this near (or within its weapon's reach if less)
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
        capturer = unit.ObjId % S.captureEvery == 0,
        goal = nil, goalRadius = 0, goalMarker = nil, -- the capture point driven to: its index
        atGoal = false, -- inside that point at the last step: it stays and fights from there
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
        if self.goal then return end -- the way stays the capture point's
        unit:AISetMoveTarget(target.gameObject) -- starts the agent from the vehicle
        self.moving = true
    else
        unit:AISetAttackTarget(nil)
        if self.goal then return end
        unit:AISetMoveTarget(nil) -- stops the vehicle and its agent
        self.moving = false
        self.Gas, self.Steer = 0, 0
    end
end

local function flatDistance(a, b)
    local dx, dz = a.x - b.x, a.z - b.z
    return math.sqrt(dx * dx + dz * dz)
end

-- The index of the capture point to make for, and its entry, or nil: its side's home point (side A's the
-- first, side B's the last) while the side does not hold it, else the nearest one it does not hold.
function AI:FindGoal()
    local points = self.match:CapturePoints()
    local n = #points
    if n == 0 then return nil end
    local home = self.side == "A" and 1 or n
    if points[home].holder ~= self.side then return home, points[home] end
    local p = self.unit.transform.position
    local best, bestD
    for i = 1, n do
        local q = points[i]
        if q.holder ~= self.side then
            local d = flatDistance(p, q.position)
            if not bestD or d < bestD then best, bestD = i, d end
        end
    end
    return best, best and points[best]
end

-- Takes capture point `index` (its entry `point`) as the way, or with nil goes back to the target.
function AI:SetGoal(index, point)
    if index == self.goal then return end
    local unit = self.unit
    self.goal = index
    self.atGoal = false
    if index then
        local marker = self.goalMarker
        if marker == nil or IsNull(marker) then
            marker = GameObject("AIGoal_" .. unit.ObjId)
            self.goalMarker = marker
        end
        marker.transform.position = point.position
        self.goalRadius = point.radius
        unit:AISetMoveTarget(marker)
        self.moving = true
    elseif self.target then
        unit:AISetMoveTarget(self.target.gameObject)
        self.moving = true
    else
        unit:AISetMoveTarget(nil)
        self.moving = false
        self.Gas, self.Steer = 0, 0
    end
end

-- A capturer's choice at each search: fight an enemy in reach, else make for a point its side lacks. One
-- already inside its point stays and fights from there.
function AI:ChooseGoal()
    local target = self.target
    local reach = self.range < S.fightReach and self.range or S.fightReach
    if target and not self.atGoal
        and flatDistance(target.transform.position, self.unit.transform.position) <= reach then
        return self:SetGoal(nil)
    end
    local index, point = self:FindGoal()
    if index ~= self.goal then self:SetGoal(index, point) end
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
    self.goal = nil
    if unit ~= nil and not IsNull(unit) then
        unit:AISetAttackTarget(nil)
        unit:AISetMoveTarget(nil)
    end
    if self.goalMarker ~= nil and not IsNull(self.goalMarker) then GameObject.Destroy(self.goalMarker) end
    self.goalMarker = nil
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
        if self.capturer then
            self:ChooseGoal()
            if IsNull(unit) then return end
        end
    end
    local target, goal = self.target, self.goal
    if not target and not goal then
        unit:SetInput(0, 0)
        return
    end

    local toAgentAngle, _, axisY, toAgent2D, _, targetDistance, goalDistance, gunBlocked =
        unit:GetInputs()
    if self.backFor > 0 then
        self.backFor = self.backFor - dt
        self.Gas, self.Steer = -0.7, self.backSteer
        unit:SetInput(self.Gas, self.Steer)
        if self.backFor <= 0 then unit:AIStartMove(true) end
        return
    end

    local gas, steer, hold
    if goal then
        -- Towards a capture point: full way until near, then wait well inside it.
        local radius = self.goalRadius
        local ratio = goalDistance >= 0 and goalDistance / radius or 3
        gas, steer = AIFuzzy.Decide(ratio, toAgentAngle, 0)
        hold = goalDistance >= 0 and (goalDistance <= radius * S.captureHold or (abs(gas) < S.holdGas and ratio <= 1))
        self.atGoal = goalDistance >= 0 and goalDistance <= radius
    else
        local ratio = targetDistance >= 0 and targetDistance / self.range or 3
        gas, steer = AIFuzzy.Decide(ratio, toAgentAngle, self.blocked)
        -- Holding is for a target in reach with a free line; a stop elsewhere turns on the spot.
        hold = abs(gas) < S.holdGas and ratio <= 1 and self.blocked == 0
    end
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
    if target and self.reload <= 0 and targetDistance >= 0 and targetDistance <= self.range then
        local free
        if self.guided then free = self.blocked == 0 else free = not gunBlocked end
        if free then self:Fire() end
    end
end

return AI
