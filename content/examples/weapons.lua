-- weapons.lua: a vehicle fires at scenery and at an enemy on the proving ground.
--   tankclient --exec content/examples/weapons.lua [SECONDS]
-- A LightTank at the origin fires, turning its hull to each target in turn: a shell at a tree, the same
-- shell again (taken back from the script's pool and re-launched) at a fence, a missile at a crate and a
-- laser beam, for one second, at an enemy HeavyTank. Each shot's HandleCollide prints every hit it is
-- given (the beam's in its first report), nearest first; the first that is not the shooter's own stops
-- the shot and, when it is scenery, hits it with IHitObject.Hit; a hit effect plays where a shot stops.
-- Once a second, and at the end, it prints the scenery's states. After SECONDS (8 by default) of game
-- time it quits with 0 when every shot hit what it was fired at and the scenery reacted; else with 1.
local Spawn = require "battle.Spawn"

local seconds = tonumber(arg[1] or "8")
if not seconds or seconds < 7 then
    print("usage: weapons.lua [SECONDS], SECONDS at least 7")
    Application.Quit(2)
    return
end

local ANIMATION_TIME = 2 -- seconds the scenery takes to break or tip over

local function cm(x)
    local r = math.floor(x * 100 + 0.5) / 100
    return r == 0 and 0 or r
end
local function v3(v)
    return string.format("(%.2f, %.2f, %.2f)", cm(v.x), cm(v.y), cm(v.z))
end

-- Each scenery kind's state names by value.
local STATES = {
    tree = { "IDLE", "FALLING_DOWN", "DOWN" },
    fence = { "IDLE", "DESTROY" },
    crate = { "IDLE", "BREAKING", "DESTROY" },
}

local function run()
    Spawn.ProvingGround()
    -- No main camera: the turret keeps to the hull, so turning the hull aims the gun.
    local me = Spawn.Vehicle("LightTank", TankControlType.MODE_OWNER, 1, 1001, 1, 0, 0, 0, 0)
    local enemy = Spawn.Vehicle("HeavyTank", TankControlType.MODE_NET, 2, 2001, 2, 0, 0, 22, 180)
    local tree = Spawn.Scenery("tree", 16, 0, 12)
    local fence = Spawn.Scenery("fence", -14, 0, 14)
    local crate = Spawn.Scenery("crate", -20, 0, -6)
    local scenery = { { "tree", tree }, { "fence", fence }, { "crate", crate } }
    local function states()
        local parts = {}
        for _, s in ipairs(scenery) do
            local name, obj = s[1], s[2]
            local state = IsNull(obj) and "removed" or (STATES[name][tonumber(obj.state)] or tostring(obj.state))
            parts[#parts + 1] = name .. " " .. state
        end
        return table.concat(parts, ", ")
    end
    local hitGot, reportsOf = {}, {}

    -- Turns the shooter to face `p` where it stands.
    local function face(p)
        local here = me.transform.position
        local yaw = math.deg(math.atan2(p.x - here.x, p.z - here.z))
        me:SetStandPoint(here.x, here.y, here.z, 0, yaw, 0, 0, 0, 0)
    end

    -- A handler for shot `name`, fired at `wanted` (a vehicle or a scenery component).
    local function handler(name, wanted)
        reportsOf[name] = 0
        return function(hits, count)
            local reports = reportsOf[name] + 1
            reportsOf[name] = reports
            if name == "laser" and reports > 1 then
                -- A beam reports every step while the target stays in it: the first report is printed.
                for i = 0, count - 1 do
                    if Spawn.HitTarget(hits[i].collider) == wanted then hitGot[name] = reports end
                end
                return false
            end
            -- Every hit of this call, nearest first; the first that is not the shooter's own stops the shot.
            local stop, stopTarget, stopKind -- stop: the record's index
            for i = 0, count - 1 do
                local h = hits[i]
                local target, kind = Spawn.HitTarget(h.collider)
                local what = target == me and "its own vehicle, skipped"
                    or (kind == "vehicle" and ("vehicle " .. target.ObjId) or (kind or "world"))
                print(string.format("%s: hit %s (%s) at %s, %.2f m along", name, h.collider.gameObject.name, what,
                    v3(h.point), h.distance))
                if target ~= me and stop == nil then stop, stopTarget, stopKind = i, target, kind end
            end
            if stop ~= nil then
                if stopTarget == wanted then hitGot[name] = reports end
                if stopKind == "scenery" then stopTarget:Hit(me.transform, ANIMATION_TIME, true) end
                if name ~= "laser" then
                    local p = hits[stop].point
                    Spawn.Effect("hit", p.x, p.y, p.z)
                    return true
                end
            end
            return false
        end
    end

    local pool = {} -- shot kind -> shots taken back, ready to fly again
    local function fire(kind, name, wanted, aim)
        local point = type(aim) == "userdata" and aim.position or aim -- a Transform to home on, or a point
        face(point)
        local shot = Spawn.Shot(kind, me, 0, aim, table.remove(pool[kind] or {}))
        shot.Callback = handler(name, wanted)
        print(string.format("%s: fired from %s towards %s", name, v3(me.transform.position), v3(point)))
        return shot
    end
    -- Takes a shot back into the pool: out of the scene until it is launched again.
    local function putBack(kind, shot)
        shot:StopAllSounds()
        shot.gameObject:SetActive(false)
        pool[kind] = pool[kind] or {}
        table.insert(pool[kind], shot)
    end

    local treeAim = tree.transform.position + Vector3(0, 1.5, 0)
    local fenceAim = fence.transform.position + Vector3(0, 0.6, 0)
    local enemyAim = enemy.transform.position + Vector3(0, 1.6, 0)
    local shell, beam
    -- What happens when, in fixed steps (50 a second).
    local schedule = {
        [10] = function() shell = fire("shell", "shell", tree, treeAim) end,
        [60] = function()
            putBack("shell", shell)
            shell = fire("shell", "pooled shell", fence, fenceAim)
        end,
        [110] = function()
            putBack("shell", shell)
            fire("missile", "missile", crate, crate.transform)
        end,
        [260] = function() beam = fire("laser", "laser", enemy, enemyAim) end,
        [310] = function()
            beam:StopAllSounds()
            beam.gameObject:SetActive(false)
            print(string.format("laser: off after %d reports", reportsOf.laser))
        end,
    }

    local steps, elapsed, nextPrint = 0, 0, 1
    local function finish()
        Managers.BehaviorCallback = nil
        print("at the end: " .. states())
        local ok = true
        for _, name in ipairs({ "shell", "pooled shell", "missile", "laser" }) do
            local hit = hitGot[name] ~= nil
            print(string.format("%s %s its target", name, hit and "hit" or "missed"))
            ok = ok and hit
        end
        ok = ok and IsNull(tree) and fence.state == CrashableObjectState.DESTROY and IsNull(crate)
        print(ok and "weapons.lua: ok" or "weapons.lua: failed")
        Application.Quit(ok and 0 or 1)
    end

    Managers.BehaviorCallback = {
        Update = function(self, dt)
            elapsed = elapsed + dt
            if elapsed >= nextPrint then
                print(string.format("t=%d s: %s", nextPrint, states()))
                nextPrint = nextPrint + 1
            end
            if elapsed >= seconds then finish() end
        end,
        FixedUpdate = function(self, dt)
            steps = steps + 1
            local action = schedule[steps]
            if action then action() end
        end,
        LateUpdate = function(self) end,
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
        print("weapons.lua: " .. tostring(why))
        Application.Quit(1)
    end
end)
