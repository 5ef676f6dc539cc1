-- battle.SpawnWeapons: the sample's projectiles, effects and scenery, added to battle.Spawn, which requires
-- this module as it loads: Spawn.Load opens the archives "weapons" and "scenery" too, and then
--   local shot = Spawn.Shot("shell", tank, 0, aimPoint)       -- Init'ed and Set, flying, no Callback yet
--   shot.Callback = function(hits, count) ... return true end -- hits[0] .. hits[count - 1], nearest first
--   local crate = Spawn.Scenery("crate", 0, 0, 20)            -- its DestroyableObject
-- docs/script-api/battle/weapons.md describes every function.
local bit = require "bit"
local VehicleConfig = require "battle.VehicleConfig"

return function(Spawn)
    local function fail(fn, text)
        error("Spawn." .. fn .. ": " .. text, 3)
    end

    -- The projectile types the host knows (BulletType).
    Spawn.BulletTypes = { COMMON = 0, IB = 1, AP = 2, HE = 3, LASER = 6, MISSILE = 7, GATLING = 8, NUKE = 9,
        ROCKET = 10 }

    -- "Default" is layer 0, the layer of colliders that a script makes itself.
    local DEFAULT = bit.lshift(1, 0)
    -- What a shot is hit-tested against: "Default", the world and every vehicle (the vehicles' sight-block
    -- mask). The firer's own vehicle is on it too: a handler skips it.
    Spawn.HitMask = bit.bor(DEFAULT, VehicleConfig.SightBlockLayerMask)
    -- What stops a beam: "Default" and the world; vehicles in the beam are reported, not blocking.
    Spawn.BeamBlockMask = bit.bor(DEFAULT, VehicleConfig.TankBarrierTestLayerMask)

    local T = Spawn.BulletTypes
    -- Each shot kind: its prefab in "weapons", its component type, BulletType and flight values.
    -- Guided: Speed is the top speed (they start from rest), LaunchLength the straight exit from the tube.
    Spawn.ShotKinds = {
        shell = { Prefab = "Shell", Component = "Bullet", Type = T.COMMON, Speed = 150, FireSound = "shell_fire" },
        missile = { Prefab = "Missile", Component = "Missile", Type = T.MISSILE, Speed = 45, Acceleration = 60,
            ErectAngle = 30, LaunchLength = 3, FireSound = "missile_launch" },
        rocket = { Prefab = "Rocket", Component = "Rocket", Type = T.ROCKET, Speed = 70, Acceleration = 120,
            ErectAngle = 12, LaunchLength = 2, FireSound = "rocket_launch" },
        nuke = { Prefab = "Nuke", Component = "Nuke", Type = T.NUKE, Speed = 30, Acceleration = 25,
            ErectAngle = 45, LaunchLength = 4, FireSound = "nuke_launch" },
        laser = { Prefab = "LaserBeam", Component = "Laser", Type = T.LASER, MaxLength = 80, FireSound = "laser_beam" },
    }
    Spawn.ShotKindNames = { "shell", "missile", "rocket", "nuke", "laser" }
    -- Each scenery kind: its prefab in "scenery" and the component Spawn.Scenery returns.
    Spawn.SceneryKinds = {
        crate = { Prefab = "Crate", Component = "DestroyableObject" },
        fence = { Prefab = "Fence", Component = "CrashableObject" },
        tree = { Prefab = "Tree", Component = "FallDownObject" },
        capturepoint = { Prefab = "CapturePoint", Component = "CapturePoint" },
    }
    Spawn.SceneryKindNames = { "crate", "fence", "tree", "capturepoint" }
    -- Each effect kind: its prefab in "weapons" and its component; a parachute sinks at DownSpeed m/s.
    Spawn.EffectKinds = {
        hit = { Prefab = "HitEffect", Component = "Particle", Sound = "hit_blast" },
        parachute = { Prefab = "ParachuteDrop", Component = "Parachute", DownSpeed = 4 },
    }

    Spawn.Weapons = {}        -- weapons prefab name -> prefab
    Spawn.SceneryPrefabs = {} -- scenery prefab name -> prefab
    local function prefabNames(kinds)
        local names = {}
        for _, k in pairs(kinds) do names[#names + 1] = k.Prefab end
        table.sort(names)
        return names
    end
    local weaponNames = prefabNames(Spawn.ShotKinds)
    for _, n in ipairs(prefabNames(Spawn.EffectKinds)) do weaponNames[#weaponNames + 1] = n end
    table.insert(Spawn.Archives, { name = "weapons", assets = weaponNames, into = Spawn.Weapons })
    table.insert(Spawn.Archives,
        { name = "scenery", assets = prefabNames(Spawn.SceneryKinds), into = Spawn.SceneryPrefabs })

    local function requireReady(fn)
        if not Spawn.Ready then fail(fn, "call Spawn.Load first and wait for its callback") end
    end

    local function finite(v)
        return type(v) == "number" and v == v and v ~= math.huge and v ~= -math.huge
    end

    local function checkPosition(fn, x, y, z)
        for i, v in ipairs({ x, y, z }) do
            if not finite(v) then
                fail(fn, ({ "x", "y", "z" })[i] .. " must be a finite number, got " .. tostring(v))
            end
        end
    end

    local function isVector3(v)
        return type(v) == "cdata" and finite(v.x) and finite(v.y) and finite(v.z)
    end

    local serial = 0
    local function instantiate(prefab, name)
        serial = serial + 1
        local go = GameObject.Instantiate(prefab)
        go.name = name .. "_" .. serial
        return go
    end

    -- The muzzle `muzzleIndex` (from 0) of the vehicle's current turret: the mounted equipment, else its own.
    local function muzzleOf(tank, muzzleIndex)
        if IsNull(tank) then fail("Shot", "tank is absent") end
        local ok, turret = pcall(function() return tank:GetCurTurret() end)
        if not ok or turret == nil or IsNull(turret) then fail("Shot", "tank must be a TankUnit with a turret") end
        local count = turret:GetMuzzleCount()
        if type(muzzleIndex) ~= "number" or muzzleIndex ~= math.floor(muzzleIndex) then
            fail("Shot", "muzzleIndex must be a whole number, got " .. tostring(muzzleIndex))
        end
        if muzzleIndex < 0 or muzzleIndex >= count then
            fail("Shot", string.format("muzzleIndex %d is outside the %d muzzles (0 to %d) of %s", muzzleIndex,
                count, count - 1, tank.gameObject.name))
        end
        return turret:GetMuzzle(muzzleIndex)
    end

    Spawn.NextBulletId = 1

    -- Makes (or, given `pooled`, re-launches) a shot of `kind` from muzzle `muzzleIndex` of `tank` towards
    -- `targetPos` (a Vector3; the guided kinds also take a Transform to home on). Returns the projectile
    -- after Init and Set, with its trail and particles on and its launch sound playing; no Callback yet.
    function Spawn.Shot(kind, tank, muzzleIndex, targetPos, pooled)
        requireReady("Shot")
        local conf = Spawn.ShotKinds[kind]
        if conf == nil then
            fail("Shot", "no shot kind named " .. tostring(kind) .. " (" ..
                table.concat(Spawn.ShotKindNames, ", ") .. ")")
        end
        local muzzle = muzzleOf(tank, muzzleIndex)
        local guided = conf.Acceleration ~= nil
        local target, point = nil, targetPos
        local isTransform = type(targetPos) == "userdata" and not IsNull(targetPos)
            and type(targetPos.position) == "cdata"
        if guided and isTransform then
            target, point = targetPos, targetPos.position
        elseif not isVector3(targetPos) then
            fail("Shot", "targetPos must be a Vector3" .. (guided and " or a Transform" or "") .. ", got " ..
                tostring(targetPos))
        end

        local component = _G[conf.Component]
        local shot
        if pooled ~= nil then
            if IsNull(pooled) or IsNull(pooled.gameObject:GetComponent(component)) then
                fail("Shot", "pooled is not a " .. kind .. " made by Spawn.Shot")
            end
            shot = pooled.gameObject:GetComponent(component)
            shot.gameObject:SetActive(true)
        else
            shot = instantiate(Spawn.Weapons[conf.Prefab], conf.Prefab):GetComponent(component)
            shot:Init()
        end
        local id = Spawn.NextBulletId
        Spawn.NextBulletId = id + 1
        if kind == "laser" then
            shot:Set(tank, id, Spawn.HitMask, conf.MaxLength, muzzle, point, Spawn.BeamBlockMask)
            shot:PlaySound(conf.FireSound, 1, 1, true, false, true)
            return shot
        end
        if guided then
            shot:Set(tank, id, Spawn.HitMask, conf.Speed, conf.LaunchLength, muzzle, point, target, conf.ErectAngle,
                conf.Acceleration)
        else
            -- The barrel: the muzzle's distance ahead of its gun base, which the first step's test covers.
            shot:Set(tank, id, conf.Type, Spawn.HitMask, conf.Speed, math.max(0, muzzle.localPosition.z), muzzle, point)
        end
        shot:EnableTrail()
        shot:SetParticleSystem(true)
        shot:PlaySound(conf.FireSound, 1, 1, false, true, true)
        return shot
    end

    -- Spawn.Scenery is also the table of ground prefabs (Spawn.Scenery.ProvingGround): calling it makes one.
    -- Makes a scenery object of `kind` standing at (x, y, z), entered in nothing, and returns its component.
    setmetatable(Spawn.Scenery, { __call = function(_, kind, x, y, z)
        requireReady("Scenery")
        local conf = Spawn.SceneryKinds[kind]
        if conf == nil then
            fail("Scenery", "no scenery kind named " .. tostring(kind) .. " (" ..
                table.concat(Spawn.SceneryKindNames, ", ") .. ")")
        end
        checkPosition("Scenery", x, y, z)
        local go = instantiate(Spawn.SceneryPrefabs[conf.Prefab], conf.Prefab)
        go.transform.position = Vector3(x, y, z)
        Physics.SyncTransforms()
        return go:GetComponent(_G[conf.Component])
    end })

    -- Makes an effect of `kind` at (x, y, z): "hit" returns the Particle, Init'ed, started and sounding;
    -- "parachute" returns the Parachute Set falling from there to the first ground below (or height 0).
    function Spawn.Effect(kind, x, y, z)
        requireReady("Effect")
        local conf = Spawn.EffectKinds[kind]
        if conf == nil then fail("Effect", "no effect kind named " .. tostring(kind) .. " (hit, parachute)") end
        checkPosition("Effect", x, y, z)
        local go = instantiate(Spawn.Weapons[conf.Prefab], conf.Prefab)
        go.transform.position = Vector3(x, y, z)
        local effect = go:GetComponent(_G[conf.Component])
        if kind == "hit" then
            effect:Init()
            effect:ParticleStart()
            effect:PlaySound(conf.Sound, 1, 1, false, true, true)
        else
            local found, hit = Physics.Raycast(Vector3(x, y, z), Vector3.down, math.huge, Spawn.BeamBlockMask,
                QueryTriggerInteraction.Ignore)
            effect:Set(conf.DownSpeed, x, y, z, found and hit.point.y or 0)
        end
        return effect
    end

    -- What a hit record's collider belongs to: the vehicle (a TankUnit) or the hittable scenery (its
    -- DestroyableObject, CrashableObject or FallDownObject), with "vehicle" or "scenery"; else nil.
    function Spawn.HitTarget(collider)
        if collider == nil or IsNull(collider) then return nil end
        local unit = collider:GetComponentInParent(TankUnit)
        if unit ~= nil and not IsNull(unit) then return unit, "vehicle" end
        for _, name in ipairs({ "DestroyableObject", "CrashableObject", "FallDownObject" }) do
            local s = collider:GetComponentInParent(_G[name])
            if s ~= nil and not IsNull(s) then return s, "scenery" end
        end
        return nil
    end
end
