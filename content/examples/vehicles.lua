-- vehicles.lua: three vehicles on the proving ground.
--   tankclient --exec content/examples/vehicles.lua --input content/examples/vehicles-input.txt [SECONDS]
-- A player vehicle (LightTank) driven by the input file's left stick, a computer-driven one (HeavyTank)
-- chasing it along the navigation mesh with SetInput, and a remote one (LightTank) that follows the
-- player's GetSyncParams through ChangeMoveTo, 8 m to the player's right, as a network peer would.
-- Once a second it prints each vehicle's position, speed and what it sees, and what the player's turret
-- aims at. After SECONDS (15 by default) of game time it quits with 0 when the player drove, the chaser
-- closed in and the follower kept to its place; else with 1.
local Spawn = require "battle.Spawn"

local seconds = tonumber(arg[1] or "15")
if not seconds or seconds < 2 then
    print("usage: vehicles.lua [SECONDS], SECONDS at least 2")
    Application.Quit(2)
    return
end

local SEND_EVERY = 5 -- fixed steps between two sync messages of the player (10 a second)
local FOLLOW_SIDE = 8 -- metres to the player's right that the remote vehicle keeps
local CHASE_CLOSE = 14 -- the chaser stops this near
local AGENT_LEAD = 8 -- the chaser's agent is pulled back to it when further ahead than this

local function cm(x)
    local r = math.floor(x * 100 + 0.5) / 100
    return r == 0 and 0 or r
end
local function v3(v)
    return string.format("(%.2f, %.2f, %.2f)", cm(v.x), cm(v.y), cm(v.z))
end
local function flat(a, b)
    return math.sqrt((a.x - b.x) ^ 2 + (a.z - b.z) ^ 2)
end
local function clamp(x, lo, hi)
    return math.max(lo, math.min(hi, x))
end

local function sees(unit)
    local ids = {}
    for id, _ in pairs(unit.UnitsInSight) do ids[#ids + 1] = id end
    table.sort(ids)
    return #ids == 0 and "nothing" or table.concat(ids, ", ")
end

local function run()
    Spawn.ProvingGround()
    local camera = Spawn.MainCamera()
    GlobalData.OpMode = 1 -- the stick drives in the hull's frame

    local me = Spawn.Vehicle("LightTank", TankControlType.MODE_OWNER, 1, 1001, 1, 0, 0, -10, 0)
    local chaser = Spawn.Vehicle("HeavyTank", TankControlType.MODE_AI, 2, 2001, 2, -25, 0, -30, 45)
    local follower = Spawn.Vehicle("LightTank", TankControlType.MODE_NET, 3, 1002, 1, FOLLOW_SIDE, 0, -10, 0)
    chaser:AISetAttackTarget(me.gameObject)
    chaser:AISetMoveTarget(me.gameObject)
    local units = { { "player", me }, { "chaser", chaser }, { "follower", follower } }

    local start = me.transform.position
    local firstGap = flat(chaser.transform.position, start)
    local last, worstFollow = {}, 0
    for _, u in ipairs(units) do last[u[1]] = u[2].transform.position end
    local steps, elapsed, nextPrint = 0, 0, 1

    -- Where the follower should be: the player's pose moved FOLLOW_SIDE metres to its right.
    local function sendSync()
        local _, rpmL, rpmR, x, y, z, rx, ry, rz, turretY, gunX = me:GetSyncParams()
        local right = me.transform.right
        follower:ChangeMoveTo(x + right.x * FOLLOW_SIDE, y, z + right.z * FOLLOW_SIDE, rx, ry, rz, 0, rpmL, rpmR,
            turretY, gunX)
    end

    -- The chaser's driver: steer towards the agent's next point on its path, slow down for sharp turns,
    -- halt near the player. The agent walks ahead; once it is too far ahead, or behind, it starts again
    -- from the vehicle.
    local function drive()
        local toAgentAngle, _, axisY, toAgent2D, _, _, moveTargetDistance = chaser:GetInputs()
        if moveTargetDistance < 0 or moveTargetDistance < CHASE_CLOSE then
            chaser:SetInput(0, 0)
            return
        end
        if toAgent2D > AGENT_LEAD or (toAgentAngle > 90 and toAgent2D > 1) then chaser:AIStartMove(true) end
        local steer = clamp(axisY * 3, -1, 1)
        if toAgentAngle > 90 then steer = axisY < 0 and -1 or 1 end
        chaser:SetInput(toAgentAngle > 60 and 0.3 or 1, steer)
    end

    local function report()
        print(string.format("t=%d s", nextPrint))
        for _, u in ipairs(units) do
            local name, unit = u[1], u[2]
            local p = unit.transform.position
            print(string.format("  %-8s %s  %5.2f m/s  sees %s", name, v3(p), flat(p, last[name]), sees(unit)))
            last[name] = p
        end
        local objId, point = me:GetLOSAimPosition()
        if objId ~= 0 then
            print(string.format("  player's turret aims at vehicle %d, at %s", objId, v3(point)))
        else
            print(string.format("  player's turret aims at no vehicle; its aim point is %s", v3(point)))
        end
    end

    local function finish()
        Managers.BehaviorCallback = nil
        local p = me.transform.position
        local drove = flat(p, start)
        local gap = flat(chaser.transform.position, p)
        print(string.format("the player drove %.1f m; the chaser's gap went from %.1f m to %.1f m; " ..
            "the follower strayed at most %.1f m from its place", drove, firstGap, gap, worstFollow))
        local ok = drove > 10 and gap < firstGap - 5 and worstFollow < 4
        print(ok and "vehicles.lua: ok" or "vehicles.lua: failed")
        Application.Quit(ok and 0 or 1)
    end

    Managers.BehaviorCallback = {
        Update = function(self, dt)
            elapsed = elapsed + dt
            if elapsed >= nextPrint then
                report()
                nextPrint = nextPrint + 1
            end
            if elapsed >= seconds then finish() end
        end,
        FixedUpdate = function(self, dt)
            steps = steps + 1
            if steps % SEND_EVERY == 1 then sendSync() end
            if steps % 50 == 0 then chaser:AIStartMove(false) end -- the player has moved: plan again
            drive()
            if steps > 100 then
                local right = me.transform.right
                local p = me.transform.position
                local want = Vector3(p.x + right.x * FOLLOW_SIDE, p.y, p.z + right.z * FOLLOW_SIDE)
                worstFollow = math.max(worstFollow, flat(follower.transform.position, want))
            end
        end,
        LateUpdate = function(self)
            -- The camera rides behind the player, looking where its hull points.
            local t = me.transform
            camera.transform.position = t.position - t.forward * 10 + Vector3(0, 4, 0)
            camera.transform.rotation = Quaternion.LookRotation(t.forward, Vector3.up)
        end,
        OnEscape = function(self) Application.Quit(0) end,
    }
end

Spawn.Load(function(err)
    if err then
        print(err)
        Application.Quit(1)
        return
    end
    local ok, why = pcall(run)
    if not ok then
        print("vehicles.lua: " .. tostring(why))
        Application.Quit(1)
    end
end)
