-- The computer driver (battle.AI) on the proving ground, run by AITest.cpp:
--   tankclient --seconds 120 --exec AIChecks.lua
-- Each case spawns its vehicles, drives them with battle.AI against a small stand-in for the round
-- (battle.Match's interface), then despawns them. Prints "ok NAME" or "FAIL NAME: why", a line
-- "trace NAME x z" of where each case's driver ended (the same on every run), then "checks done", and
-- quits with the number of failures.
local Spawn = require "battle.Spawn"
local Match = require "battle.Match"
local AI = require "battle.AI"

local failures = 0
local function report(name, ok, why)
    print((ok and "ok " or "FAIL ") .. name .. (ok and "" or ": " .. tostring(why)))
    if not ok then failures = failures + 1 end
end
local function expect(cond, what)
    if not cond then error(what, 2) end
end

-- The stand-in round: sides, life, shots recorded (and really fired), a fixed generator.
local Round = {}
Round.__index = Round
function Round.New()
    return setmetatable({ recs = {}, byId = {}, shots = {}, points = {}, Time = 0, rng = 0 }, Round)
end
function Round:Add(unit, side, equip)
    local rec = { unit = unit, side = side, alive = true,
        weapon = equip and Match.WeaponOfEquip[equip] or "shell" }
    self.recs[#self.recs + 1] = rec
    self.byId[unit.ObjId] = rec
    return rec
end
function Round:rec(unit)
    if unit == nil or IsNull(unit) then return nil end
    return self.byId[unit.ObjId]
end
function Round:IsAlive(unit) local r = self:rec(unit); return r ~= nil and r.alive end
function Round:SideOf(unit) local r = self:rec(unit); return r and r.side or nil end
function Round:WeaponOf(unit) local r = self:rec(unit); return r and r.weapon or "shell" end
function Round:Random() self.rng = (self.rng + 0.37) % 1; return self.rng end
function Round:Enemies(side)
    local out = {}
    for _, r in ipairs(self.recs) do
        if r.alive and r.side ~= side then out[#out + 1] = r.unit end
    end
    return out
end
function Round:Allies(side)
    local out = {}
    for _, r in ipairs(self.recs) do
        if r.alive and r.side == side then out[#out + 1] = r.unit end
    end
    return out
end
function Round:CapturePoints() return self.points end
function Round:AddPoint(x, z, holder)
    self.points[#self.points + 1] = { position = Vector3(x, 0, z), radius = Match.CaptureRadius,
        holder = holder, claimant = nil, progress = 0 }
end
-- The round's rule: a side alone in a point's radius for Match.CaptureSeconds takes it.
function Round:UpdateCapture(dt)
    for _, p in ipairs(self.points) do
        local present = {}
        for _, r in ipairs(self.recs) do
            local q = r.unit.transform.position
            local dx, dz = q.x - p.position.x, q.z - p.position.z
            if r.alive and dx * dx + dz * dz <= p.radius * p.radius then present[r.side] = true end
        end
        local only = nil
        if present.A and not present.B then only = "A" elseif present.B and not present.A then only = "B" end
        if only and only ~= p.holder then
            if p.claimant ~= only then p.claimant, p.progress = only, 0 end
            p.progress = p.progress + dt
            if p.progress >= Match.CaptureSeconds then
                p.holder, p.claimant, p.progress = only, nil, 0
                p.takenAt = self.Time
            end
        elseif not only then
            p.claimant, p.progress = nil, 0
        end
    end
end
function Round:Shoot(unit, kind, aim)
    local shot = Spawn.Shot(kind, unit, 0, aim)
    self.shots[#self.shots + 1] = { kind = kind, aim = aim, time = self.Time, shot = shot,
        speed = unit.Chassis.Rigidbody.velocity.magnitude }
    return shot
end
-- As the round does it: a destroyed vehicle leaves every search.
function Round:Destroy(unit)
    self.byId[unit.ObjId].alive = false
    unit:SetUnitState(TankStateType.DESTROY)
    unit:SetLayerOnAll("DestroyVehicle")
end

local function flat(a, b)
    local dx, dz = a.x - b.x, a.z - b.z
    return math.sqrt(dx * dx + dz * dz)
end
-- Degrees between the hull's heading and the way to `p`.
local function headingTo(unit, p)
    local f = unit.transform.forward
    local q = unit.transform.position
    return Vector3.Angle(Vector3(f.x, 0, f.z), Vector3(p.x - q.x, 0, p.z - q.z))
end

local nextId = 10
-- The next vehicle gets an ObjId that makes its driver go for capture points.
local function nextIsCapturer()
    while (nextId + 1) % AI.Settings.captureEvery ~= 0 do nextId = nextId + 1 end
end
-- A vehicle of `side` ("A" is group 1, "B" group 2); equip optional.
local function vehicle(round, side, model, x, z, yaw, equip)
    nextId = nextId + 1
    local group = side == "A" and 1 or 2
    local unit = Spawn.Vehicle(model, TankControlType.MODE_AI, nextId, 1000 + nextId, group, x, 0, z, yaw)
    if equip then Spawn.Equip(unit, equip) end
    round:Add(unit, side, equip)
    return unit
end

-- Each case: set(round) spawns and returns { driver = ..., ... }; steps fixed steps later check(c, round)
-- raises on a failure; during(c, round, step) runs after each step when given.
local cases = {
    {
        name = "in the open a driver turns towards its target and closes on it",
        steps = 400,
        set = function(round)
            local me = vehicle(round, "A", "LightTank", -60, -50, 90)
            local foe = vehicle(round, "B", "HeavyTank", -60, 40, 180)
            local c = { me = me, foe = foe, start = flat(me.transform.position, foe.transform.position) }
            c.driver = AI.New(me, "A", round)
            return c
        end,
        during = function(c, _, step)
            if step == AI.Settings.searchSteps then c.firstBlocked = c.driver.blocked end
        end,
        check = function(c)
            expect(c.driver.target == c.foe, "it did not take the only enemy as its target")
            expect(c.firstBlocked == 0, "a free line was read as blocked")
            local now = flat(c.me.transform.position, c.foe.transform.position)
            expect(now < c.start - 10, string.format("the gap went from %.1f m to %.1f m", c.start, now))
            local a = headingTo(c.me, c.foe.transform.position)
            expect(a < 30, string.format("it heads %.0f degrees off the target", a))
        end,
    },
    {
        name = "behind a wall the sight line reads blocked and the driver goes round by its agent",
        steps = 1250,
        set = function(round)
            local me = vehicle(round, "A", "LightTank", 0, 18, 0)
            local foe = vehicle(round, "B", "LightTank", 0, 44, 180)
            local c = { me = me, foe = foe, widest = 0, blockedAtStart = nil }
            c.driver = AI.New(me, "A", round)
            return c
        end,
        during = function(c, _, step)
            if step == AI.Settings.searchSteps then c.blockedAtStart = c.driver.blocked end
            c.widest = math.max(c.widest, math.abs(c.me.transform.position.x))
        end,
        check = function(c)
            expect(c.blockedAtStart == 1, "the wall between was not read as a blocked line")
            expect(c.widest > 10, string.format("it never passed an end of the wall (|x| at most %.1f)", c.widest))
            expect(c.driver.blocked == 0, "it still has the wall between")
        end,
    },
}

-- In reach with a free line: it holds still and fires its weapon's kind at the target.
for _, row in ipairs({ { nil, "shell", false }, { "Laser", "laser", false }, { "Missile", "missile", true } }) do
    local equip, kind, guided = row[1], row[2], row[3]
    cases[#cases + 1] = {
        name = "in reach and aimed a driver stops and fires: " .. kind,
        steps = 500,
        set = function(round)
            local me = vehicle(round, "A", "HeavyTank", 60, -60, 0, equip)
            local foe = vehicle(round, "B", "LightTank", 60, -30, 180)
            local c = { me = me, foe = foe }
            c.driver = AI.New(me, "A", round)
            return c
        end,
        check = function(c, round)
            expect(#round.shots > 0, "it never fired")
            local s = round.shots[1]
            expect(s.kind == kind, "it fired " .. s.kind)
            if guided then
                expect(s.aim == c.foe.transform, "a guided shot must home on the target's transform")
            else
                expect(flat(s.aim, c.foe.transform.position) < 2, "it aimed at " .. tostring(s.aim))
            end
            expect(s.speed < 1, string.format("it fired while moving at %.2f m/s", s.speed))
            expect(c.driver.Gas == 0 and c.driver.Steer == 0, "it does not hold still")
            local moved = flat(c.me.transform.position, Vector3(60, 0, -60))
            expect(moved < 5, string.format("it drove %.1f m towards a target already in reach", moved))
        end,
    }
end

cases[#cases + 1] = {
    name = "when its target is destroyed a driver picks the next one",
    steps = 300,
    set = function(round)
        local me = vehicle(round, "A", "HeavyTank", -60, 60, 180)
        local near = vehicle(round, "B", "LightTank", -60, 35, 0)
        local far = vehicle(round, "B", "LightTank", -45, 20, 0)
        local c = { me = me, near = near, far = far }
        c.driver = AI.New(me, "A", round)
        return c
    end,
    during = function(c, round, step)
        if step == 100 then
            c.first = c.driver.target
            round:Destroy(c.first)
        end
    end,
    check = function(c)
        expect(c.first ~= nil, "it had no target")
        local other = c.first == c.near and c.far or c.near
        local now = c.driver.target
        expect(now == other, "its target is " .. tostring(now and now.gameObject.name))
        expect(c.me.AttackTarget == other.gameObject, "the vehicle's attack target was not moved on")
    end,
}

cases[#cases + 1] = {
    name = "with no enemy a driver holds still and fires nothing",
    steps = 200,
    set = function(round)
        local me = vehicle(round, "A", "LightTank", 30, -20, 45)
        local friend = vehicle(round, "A", "HeavyTank", 40, -20, 0)
        local c = { me = me, friend = friend, at = me.transform.position }
        c.driver = AI.New(me, "A", round)
        return c
    end,
    check = function(c, round)
        expect(c.driver.target == nil, "it took a target")
        expect(#round.shots == 0, "it fired")
        local moved = flat(c.me.transform.position, c.at)
        expect(moved < 0.3, string.format("it moved %.2f m", moved))
    end,
}

cases[#cases + 1] = {
    name = "a driver that stopped drives no more",
    steps = 150,
    set = function(round)
        local me = vehicle(round, "A", "LightTank", -20, -60, 0)
        local foe = vehicle(round, "B", "LightTank", -20, 40, 180)
        local c = { me = me, foe = foe }
        c.driver = AI.New(me, "A", round)
        return c
    end,
    during = function(c, round, step)
        if step == 50 then
            round.byId[c.me.ObjId].alive = false
            c.driver:Stop()
            c.at = c.me.transform.position
            c.shotsThen = #round.shots
        end
    end,
    check = function(c, round)
        expect(c.driver:Fire() == nil, "a stopped driver fired")
        expect(#round.shots == c.shotsThen, "it fired after it stopped")
        expect(c.me.AttackTarget == nil, "it kept its attack target")
    end,
}

cases[#cases + 1] = {
    name = "a capturer with no enemy in reach drives into a free point and waits there until it is taken",
    steps = 900,
    set = function(round)
        nextIsCapturer()
        local me = vehicle(round, "A", "LightTank", -60, -20, 90)
        local foe = vehicle(round, "B", "LightTank", 60, 60, 180) -- far beyond a shell's reach
        round:AddPoint(-30, -20, nil)
        local c = { me = me, foe = foe }
        c.driver = AI.New(me, "A", round)
        expect(c.driver.capturer, "the ObjId did not make a capturer")
        return c
    end,
    during = function(c, round)
        if c.driver.goal == 1 then c.hadGoal = true end
        local p = round.points[1]
        if p.holder and not c.heldAt then c.heldAt = c.me.transform.position end
    end,
    check = function(c, round)
        local p = round.points[1]
        expect(c.hadGoal, "it never took the free point as its goal")
        expect(p.holder == "A", "the point did not change hands: holder " .. tostring(p.holder))
        expect(flat(c.heldAt, p.position) <= p.radius, "it was not inside the point when it was taken")
        expect(c.driver.goal == nil, "a taken point is still its goal")
        expect(c.driver.target == c.foe, "it let go of its target")
    end,
}

cases[#cases + 1] = {
    name = "a capturer with an enemy in reach fights it rather than going for a free point",
    steps = 400,
    set = function(round)
        nextIsCapturer()
        local me = vehicle(round, "A", "HeavyTank", 60, -60, 0)
        local foe = vehicle(round, "B", "LightTank", 60, -30, 180)
        round:AddPoint(35, -60, nil)
        local c = { me = me, foe = foe }
        c.driver = AI.New(me, "A", round)
        return c
    end,
    during = function(c)
        if c.driver.goal then c.hadGoal = true end
    end,
    check = function(c, round)
        expect(not c.hadGoal, "it went for the point with an enemy in reach")
        expect(c.driver.target == c.foe, "it did not take the enemy in reach")
        expect(#round.shots > 0, "it never fired")
        expect(round.points[1].holder == nil, "the point changed hands")
        local moved = flat(c.me.transform.position, Vector3(60, 0, -60))
        expect(moved < 5, string.format("it drove %.1f m away from a fight in reach", moved))
    end,
}

cases[#cases + 1] = {
    name = "a point its side holds is no goal, its home point included: a capturer passes it for another",
    steps = 300,
    set = function(round)
        nextIsCapturer()
        local me = vehicle(round, "B", "LightTank", 30, -20, 270)
        round:AddPoint(-10, -20, "A") -- farther, the other side's
        round:AddPoint(20, -20, "B")  -- near, held, and side B's home (the last)
        local c = { me = me, start = Vector3(30, 0, -20) }
        c.driver = AI.New(me, "B", round)
        return c
    end,
    during = function(c)
        if c.driver.goal == 2 then c.tookHeld = true end
        if c.driver.goal == 1 then c.tookFree = true end
    end,
    check = function(c, round)
        expect(not c.tookHeld, "it took a point its side holds as its goal")
        expect(c.tookFree, "it did not make for the point it lacks")
        local far = round.points[1].position
        local closed = flat(c.start, far) - flat(c.me.transform.position, far)
        expect(closed > 10, string.format("it closed only %.1f m on the point", closed))
    end,
}

-- Last: it makes the player's vehicle, which the turrets' searches never list.
cases[#cases + 1] = {
    name = "the player's vehicle, which no turret search lists, is found by its position",
    steps = 60,
    set = function(round)
        local me = vehicle(round, "B", "LightTank", 40, 60, 180)
        nextId = nextId + 1
        local player = Spawn.Vehicle("LightTank", TankControlType.MODE_OWNER, nextId, 1000 + nextId, 1, 40, 0, 30, 0)
        round:Add(player, "A")
        local c = { me = me, player = player }
        c.driver = AI.New(me, "B", round)
        return c
    end,
    check = function(c)
        expect(c.driver.target == c.player, "it did not take the player's vehicle as its target")
        expect(c.me.AttackTarget == c.player.gameObject, "the vehicle does not aim at it")
    end,
}

local function finish()
    Managers.BehaviorCallback = nil
    print("checks done")
    Application.Quit(failures)
end

local index, step, current, round = 0, 0, nil, nil
local function startNext()
    index = index + 1
    step = 0
    local case = cases[index]
    if not case then return finish() end
    round = Round.New()
    local ok, c = pcall(case.set, round)
    if not ok then
        report(case.name, false, c)
        current = nil
        return startNext()
    end
    current = c
end

local function endCase()
    local case = cases[index]
    local ok, why = pcall(case.check, current, round)
    report(case.name, ok, why)
    local p = current.me.transform.position
    print(string.format("trace %d %.4f %.4f", index, p.x, p.z))
    for _, r in ipairs(round.recs) do Spawn.Despawn(r.unit) end
    for _, s in ipairs(round.shots) do
        if not IsNull(s.shot) then GameObject.Destroy(s.shot.gameObject) end
    end
    startNext()
end

local function run()
    Spawn.ProvingGround()
    Spawn.MainCamera()
    startNext()
    Managers.BehaviorCallback = {
        Update = function() end,
        LateUpdate = function() end,
        FixedUpdate = function(_, dt)
            if not current then return end
            step = step + 1
            round.Time = round.Time + dt
            local case = cases[index]
            local ok, why = pcall(function()
                for _, r in ipairs(round.recs) do
                    if r.alive and r.unit == current.me then current.driver:FixedUpdate(dt) end
                end
                round:UpdateCapture(dt)
                if case.during then case.during(current, round, step) end
            end)
            if not ok then
                report(case.name, false, why)
                current.failed = true
            end
            if current.failed then
                for _, r in ipairs(round.recs) do Spawn.Despawn(r.unit) end
                return startNext()
            end
            if step >= case.steps then endCase() end
        end,
    }
end

Spawn.Load(function(err)
    if err then
        report("the modules load", false, err)
        return finish()
    end
    local ok, why = pcall(run)
    if not ok then
        report("the proving ground", false, why)
        finish()
    end
end)
