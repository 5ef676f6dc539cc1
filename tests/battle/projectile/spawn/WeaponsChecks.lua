-- Checks of battle.Spawn's shots, effects and scenery through the packed sample, run by
-- SpawnWeaponsTest.cpp:
--   tankclient --seconds 30 --exec WeaponsChecks.lua
-- Prints "ok NAME" or "FAIL NAME: why" per check, then "checks done", and quits with the number of failures.
local Spawn = require "battle.Spawn"

local Checks = dofile(arg[0]:match("^(.*/)") .. "../../../support/Checks.lua")
local check, expect, raises = Checks.check, Checks.expect, Checks.raises
-- Vectors, here.
local function near(a, b, tolerance)
    return (a - b).magnitude <= tolerance
end

check("before Load, Shot, Scenery and Effect refuse", function()
    raises(function() Spawn.Shot("shell", nil, 0, Vector3.zero) end, "Spawn.Shot: call Spawn.Load first")
    raises(function() Spawn.Scenery("crate", 0, 0, 0) end, "Spawn.Scenery: call Spawn.Load first")
    raises(function() Spawn.Effect("hit", 0, 0, 0) end, "Spawn.Effect: call Spawn.Load first")
end)

local M = TankControlType

local function afterLoad()
    check("Load brings every shot, effect and scenery prefab, and keeps the ground's", function()
        for kind, conf in pairs(Spawn.ShotKinds) do expect(not IsNull(Spawn.Weapons[conf.Prefab]), "no " .. kind) end
        for kind, conf in pairs(Spawn.EffectKinds) do expect(not IsNull(Spawn.Weapons[conf.Prefab]), "no " .. kind) end
        for kind, conf in pairs(Spawn.SceneryKinds) do
            expect(not IsNull(Spawn.SceneryPrefabs[conf.Prefab]), "no " .. kind)
        end
        expect(not IsNull(Spawn.Scenery.ProvingGround), "the proving ground's prefab is gone")
    end)

    check("the hit mask meets the Default layer, the world and vehicles; a beam stops at the world only", function()
        for _, layer in ipairs({ 0, LayerType.Terrain, LayerType.Tree, LayerType.Props, LayerType.Crashable,
            LayerType.EnemyVehicle, LayerType.MyVehicle }) do
            expect(bit.band(Spawn.HitMask, bit.lshift(1, layer)) ~= 0, "HitMask misses layer " .. layer)
        end
        expect(bit.band(Spawn.HitMask, bit.lshift(1, LayerType.Trigger)) == 0, "HitMask meets triggers")
        expect(bit.band(Spawn.BeamBlockMask, bit.lshift(1, LayerType.EnemyVehicle)) == 0, "vehicles block beams")
        expect(bit.band(Spawn.BeamBlockMask, 1) ~= 0, "Default does not block beams")
    end)

    Spawn.ProvingGround()
    local me = Spawn.Vehicle("LightTank", M.MODE_OWNER, 1, 1001, 1, 0, 0, -40, 0)
    local enemy = Spawn.Vehicle("HeavyTank", M.MODE_NET, 2, 2001, 2, 0, 0, -10, 180)
    local muzzle = me.Turret:GetMuzzle(0)

    check("Shot refuses bad arguments, naming them", function()
        raises(function() Spawn.Shot("mortar", me, 0, Vector3.zero) end,
            "Spawn.Shot: no shot kind named mortar (shell, missile, rocket, nuke, laser)")
        raises(function() Spawn.Shot("shell", nil, 0, Vector3.zero) end, "Spawn.Shot: tank is absent")
        raises(function() Spawn.Shot("shell", GameObject("NotATank"), 0, Vector3.zero) end,
            "tank must be a TankUnit with a turret")
        for _, index in ipairs({ 1, -1 }) do
            raises(function() Spawn.Shot("shell", me, index, Vector3.zero) end,
                "Spawn.Shot: muzzleIndex " .. index .. " is outside the 1 muzzles (0 to 0) of LightTank_1")
        end
        raises(function() Spawn.Shot("shell", me, 0.5, Vector3.zero) end, "muzzleIndex must be a whole number, got 0.5")
        raises(function() Spawn.Shot("shell", me, "0", Vector3.zero) end, "muzzleIndex must be a whole number, got 0")
        raises(function() Spawn.Shot("shell", me, 0, nil) end, "Spawn.Shot: targetPos must be a Vector3, got nil")
        raises(function() Spawn.Shot("shell", me, 0, enemy.transform) end, "targetPos must be a Vector3, got")
        raises(function() Spawn.Shot("missile", me, 0, 7) end, "targetPos must be a Vector3 or a Transform")
        raises(function() Spawn.Shot("laser", me, 0, Vector3(0 / 0, 0, 0)) end, "targetPos must be a Vector3")
    end)

    -- Each kind once, straight from the muzzle.
    local shots = {}
    check("Shot returns each kind Init'ed and Set at the muzzle, sounding, with no Callback", function()
        local types = { shell = Bullet, missile = Missile, rocket = Rocket, nuke = Nuke, laser = Laser }
        local sounds = { shell = "shell_fire", missile = "missile_launch", rocket = "rocket_launch",
            nuke = "nuke_launch", laser = "laser_beam" }
        for _, kind in ipairs(Spawn.ShotKindNames) do
            local shot = Spawn.Shot(kind, me, 0, Vector3(0, 0, 0))
            shots[kind] = shot
            expect(not IsNull(shot.gameObject:GetComponent(types[kind])), kind .. " is not a " .. tostring(types[kind]))
            expect(shot.Callback == nil, kind .. " has a Callback")
            expect(near(shot.transform.position, muzzle.position, 0.001), kind .. " is not at the muzzle")
            expect(Vector3.Dot(shot.transform.forward, muzzle.forward) > 0.9999, kind .. " does not face as the muzzle")
            local source = shot:GetAudioSource(sounds[kind])
            expect(source ~= nil and source.isPlaying, kind .. " does not play " .. sounds[kind])
        end
        raises(function() Spawn.Shot("shell", me, 0, Vector3.zero, shots.laser) end, "pooled is not a shell")
        for _, shot in pairs(shots) do
            shot:StopAllSounds()
            shot.gameObject:SetActive(false)
        end
    end)

    check("a shot leaves from the mounted equipment's muzzle when there is one", function()
        local equip = Spawn.Equip(me, "Laser")
        local beam = Spawn.Shot("laser", me, 0, Vector3.zero)
        expect(near(beam.transform.position, equip:GetMuzzle(0).position, 0.001), "not at the equipment's muzzle")
        expect(not near(beam.transform.position, muzzle.position, 0.1), "at the base turret's muzzle")
        me:SetEquip(nil)
        GameObject.DestroyImmediate(equip.gameObject)
        GameObject.DestroyImmediate(beam.gameObject)
    end)

    check("the proving ground's ground is on Terrain and its wall on Building, where shots meet them", function()
        local ground = GameObject.Find("ProvingGround")
        local layers = { Ground = LayerType.Terrain, Deck = LayerType.Terrain, Wall = LayerType.Building }
        for name, layer in pairs(layers) do
            local t = ground.transform:Find(name)
            expect(t ~= nil and t.gameObject.layer == layer,
                name .. " is on layer " .. tostring(t and t.gameObject.layer))
        end
        local found, hit = Physics.Raycast(Vector3(0, 2, 20), Vector3.forward, 20, Spawn.BeamBlockMask,
            QueryTriggerInteraction.Ignore)
        expect(found and hit.collider.gameObject.name == "Wall", "a beam passes the wall")
    end)

    check("Scenery makes each kind standing at the point, idle, and refuses bad arguments", function()
        raises(function() Spawn.Scenery("rock", 0, 0, 0) end,
            "Spawn.Scenery: no scenery kind named rock (crate, fence, tree, capturepoint)")
        raises(function() Spawn.Scenery("crate", 0, 0 / 0, 0) end, "Spawn.Scenery: y must be a finite number")
        local point = Spawn.Scenery("capturepoint", 40, 0, -60)
        expect(not IsNull(point.gameObject:GetComponent(CapturePoint)), "no CapturePoint")
        expect(near(point.transform.position, Vector3(40, 0, -60), 0.001), "the capture point is not there")
        point:SetColor(Color(1, 0, 0, 1))
    end)
    local wall = GameObject("ScriptWall") -- on "Default", as a script's own colliders are
    wall.transform.position = Vector3(0, 1.5, -25)
    wall:AddComponent(BoxCollider).size = Vector3(6, 3, 0.5)
    local tree = Spawn.Scenery("tree", 20, 0, -40)
    local crate = Spawn.Scenery("crate", -20, 0, -40)
    check("scenery starts idle", function()
        expect(tree.state == FallDownObjectState.IDLE and crate.state == DestroyableObjectState.IDLE, "not idle")
    end)

    local function face(yaw)
        local p = me.transform.position
        me:SetStandPoint(p.x, p.y, p.z, 0, yaw, 0, 0, 0, 0)
    end
    -- Records every call's hits but the shooter's own; stops at the first such hit unless `flyOn`.
    local function recorder(log, flyOn)
        return function(hits, count)
            for i = 0, count - 1 do
                local target = Spawn.HitTarget(hits[i].collider)
                if target ~= me then
                    log[#log + 1] = { name = hits[i].collider.gameObject.name, target = target, point = hits[i].point }
                    if not flyOn then
                        if target ~= nil and target.Hit ~= nil and target ~= enemy then
                            target:Hit(me.transform, 1, true)
                        end
                        return true
                    end
                end
            end
            return false
        end
    end

    local firstLog, pooledLog, missileLog, beamLog, beamOpenLog, rocketLog, nukeLog = {}, {}, {}, {}, {}, {}, {}
    local rocketAim, nukeAim = Vector3(0, 0, -70), Vector3(8, 0, -72)
    local shell, frozenAt, beam, landed, parachute, hit = shots.shell, nil, nil, 0, nil, nil
    local schedule = {
        [5] = function()
            face(0)
            shell = Spawn.Shot("shell", me, 0, Vector3(0, 1.5, -25), shell)
            shell.Callback = recorder(firstLog)
        end,
        [25] = function()
            frozenAt = shell.transform.position
            check("a shell meets a script's own collider on the Default layer first, and freezes there", function()
                expect(#firstLog == 1 and firstLog[1].name == "ScriptWall", "hits: " .. #firstLog ..
                    (firstLog[1] and (" first " .. firstLog[1].name) or ""))
                -- It moves once more in the step whose test found the wall: within a step (3 m) past it.
                expect(frozenAt.z > -25.5 and frozenAt.z < -22, "stopped at " .. tostring(frozenAt))
            end)
        end,
        [30] = function()
            check("the frozen shell stays put", function()
                expect(near(shell.transform.position, frozenAt, 0.0001), "it moved")
            end)
            shell.gameObject:SetActive(false) -- back into the pool
            face(90)
            local again = Spawn.Shot("shell", me, 0, tree.transform.position, shell)
            check("a pooled shell is the same object, launched again from the muzzle", function()
                expect(again == shell and again.gameObject.activeSelf, "a new shell, or inactive")
                expect(near(again.transform.position, muzzle.position, 0.001), "not back at the muzzle")
            end)
            again.Callback = recorder(pooledLog)
        end,
        [55] = function()
            check("the pooled shell flew on to the tree and tipped it over", function()
                expect(#pooledLog == 1 and pooledLog[1].target == tree, "hits: " .. #pooledLog)
                expect(tree.state == FallDownObjectState.FALLING_DOWN, "the tree is " .. tostring(tree.state))
            end)
            face(-90)
            local missile = Spawn.Shot("missile", me, 0, crate.transform, shots.missile)
            missile.Callback = recorder(missileLog)
        end,
        [130] = function()
            check("a missile homes on the crate's transform and its handler breaks it", function()
                expect(#missileLog == 1 and missileLog[1].target == crate, "hits: " .. #missileLog ..
                    (missileLog[1] and (" first " .. missileLog[1].name) or ""))
                expect(crate.state ~= DestroyableObjectState.IDLE, "the crate is idle")
            end)
            face(0)
            beam = Spawn.Shot("laser", me, 0, enemy.transform.position, shots.laser)
            beam.Callback = recorder(beamLog, true)
        end,
        [140] = function()
            check("a beam stops at the script's wall: it reports the wall every step, never the enemy", function()
                expect(#beamLog >= 9, "reports: " .. #beamLog)
                for _, h in ipairs(beamLog) do expect(h.target ~= enemy, "the enemy behind the wall was reported") end
            end)
            wall:SetActive(false)
            beam.Callback = recorder(beamOpenLog, true)
        end,
        [150] = function()
            check("without the wall the beam reaches the enemy and reports it", function()
                local seen = 0
                for _, h in ipairs(beamOpenLog) do if h.target == enemy then seen = seen + 1 end end
                expect(seen >= 8, "the enemy was reported " .. seen .. " times")
            end)
            beam.gameObject:SetActive(false)
            hit = Spawn.Effect("hit", 5, 1, -45)
            parachute = Spawn.Effect("parachute", 10, 4, -50)
            parachute.callback = function() landed = landed + 1 end
            check("a hit effect plays its particles and its sound", function()
                expect(hit:GetAudioSource("hit_blast").isPlaying, "no sound")
                expect(hit.gameObject:GetComponent(ParticleSystem).isPlaying, "no particles")
            end)
            face(180)
            Spawn.Shot("rocket", me, 0, rocketAim, shots.rocket).Callback = recorder(rocketLog)
            Spawn.Shot("nuke", me, 0, nukeAim, shots.nuke).Callback = recorder(nukeLog)
            check("a parachute drop falls from where it was made", function()
                expect(parachute.State == ParachuteState.FALLING, "not falling")
                expect(parachute.TargetPositionY > -0.01 and parachute.TargetPositionY < 0.01,
                    "the ground is at " .. parachute.TargetPositionY)
            end)
        end,
        [260] = function()
            check("a rocket and a nuke fired at ground points come down on them", function()
                for what, l in pairs({ rocket = { rocketLog, rocketAim }, nuke = { nukeLog, nukeAim } }) do
                    local log, aim = l[1], l[2]
                    expect(#log == 1 and log[1].name == "Ground", what .. " hits: " .. #log ..
                        (log[1] and (" first " .. log[1].name) or ""))
                    local off = Vector3(log[1].point.x - aim.x, 0, log[1].point.z - aim.z).magnitude
                    expect(off < 3, what .. " came down " .. off .. " m from its aim")
                end
            end)
            check("the parachute landed on the ground once, about a second after 4 m at 4 m/s", function()
                expect(landed == 1, "landed " .. landed .. " times")
                expect(parachute.State == ParachuteState.DISAPPEAR, "still falling")
            end)
            check("the scenery went on to be removed on time", function()
                expect(IsNull(crate), "the crate is still there")
                expect(IsNull(tree), "the tree is still there")
            end)
            print("checks done")
            Managers.BehaviorCallback = nil
            Application.Quit(Checks.failures())
        end,
    }
    local steps = 0
    Managers.BehaviorCallback = {
        Update = function(self, dt) end,
        FixedUpdate = function(self, dt)
            steps = steps + 1
            local action = schedule[steps]
            if action then
                local ok, why = pcall(action)
                if not ok then
                    print("FAIL the checks stopped at step " .. steps .. ": " .. tostring(why))
                    Managers.BehaviorCallback = nil
                    Application.Quit(Checks.failures() + 1)
                end
            end
        end,
        LateUpdate = function(self) end,
        OnEscape = function(self) end,
    }
end

Spawn.Load(function(err)
    check("Load loads the weapons and scenery archives with the vehicles'", function()
        expect(err == nil, tostring(err))
    end)
    if err then
        Application.Quit(Checks.failures())
        return
    end
    local ok, why = pcall(afterLoad)
    if not ok then
        print("FAIL the checks stopped: " .. tostring(why))
        Application.Quit(Checks.failures() + 1)
    end
end)
