-- Checks of battle.Spawn and battle.VehicleConfig through the packed sample, run by SpawnTest.cpp:
--   tankclient --seconds 30 --exec SpawnChecks.lua
-- Prints "ok NAME" or "FAIL NAME: why" per check, then "checks done", and quits with the number of failures.
local Spawn = require "battle.Spawn"
local VehicleConfig = require "battle.VehicleConfig"

local Checks = dofile(arg[0]:match("^(.*/)") .. "../../../support/Checks.lua")
local check, expect, raises, near = Checks.check, Checks.expect, Checks.raises, Checks.near

local M = TankControlType
check("before Load, Vehicle and ProvingGround refuse", function()
    raises(function() Spawn.Vehicle("LightTank", M.MODE_OWNER, 1, 1, 1, 0, 0, 0, 0) end,
        "Spawn.Vehicle: call Spawn.Load first")
    raises(function() Spawn.ProvingGround() end, "Spawn.ProvingGround: call Spawn.Load first")
end)

check("InitArgs gives Init's 32 arguments in order", function()
    local args = { VehicleConfig.InitArgs("HeavyTank", M.MODE_AI, "EnemyVehicle", 5, 77, 2) }
    expect(#args == 32, "got " .. #args .. " arguments")
    local c = VehicleConfig.Get("HeavyTank")
    expect(args[1] == M.MODE_AI and args[2] == "EnemyVehicle" and args[3] == 5 and args[4] == 77, "identity")
    expect(args[6] == "1" and args[8] == c.Mass and args[21] == c.LockCount and args[25] == "LOS", "values")
    expect(args[32] == VehicleConfig.TankBarrierTestLayerMask, "last is the sight-test mask")
    raises(function() VehicleConfig.InitArgs("Tiger", 1, "x", 1, 1, 1) end, "no vehicle model named Tiger")
end)

check("the masks: the sight test ignores vehicles, target rays meet them", function()
    local enemy = bit.lshift(1, LayerType.EnemyVehicle)
    local building = bit.lshift(1, LayerType.Building)
    expect(bit.band(VehicleConfig.TankBarrierTestLayerMask, enemy) == 0, "the sight test meets vehicles")
    expect(bit.band(VehicleConfig.TankBarrierTestLayerMask, building) ~= 0, "the sight test misses walls")
    expect(bit.band(VehicleConfig.SightBlockLayerMask, enemy) ~= 0, "target rays miss vehicles")
end)

local function afterLoad()
    check("Load calls back at once when ready", function()
        local called = false
        Spawn.Load(function(err) called = (err == nil) end)
        expect(called, "no immediate callback")
        for _, model in ipairs(VehicleConfig.ModelNames) do
            expect(not IsNull(Spawn.Models[model]), "no prefab " .. model)
        end
        for _, kind in ipairs({ "Gatling", "Laser", "Missile", "Nuke", "Rocket" }) do
            expect(not IsNull(Spawn.Equips[kind]), "no equipment " .. kind)
        end
        expect(not IsNull(Spawn.Patterns["1"]), "no pattern 1")
    end)

    check("the aiming layer meets only vehicles", function()
        expect(Physics.GetIgnoreLayerCollision(LayerType.Aim, LayerType.Terrain), "Aim meets Terrain")
        expect(Physics.GetIgnoreLayerCollision(LayerType.Aim, LayerType.Aim), "Aim meets Aim")
        expect(not Physics.GetIgnoreLayerCollision(LayerType.Aim, LayerType.EnemyVehicle), "Aim misses enemies")
        expect(not Physics.GetIgnoreLayerCollision(LayerType.Aim, LayerType.GroupVehicle), "Aim misses allies")
    end)

    Spawn.ProvingGround()
    check("the proving ground has a navigation mesh that leads up the ramp", function()
        expect(NavMesh.navMeshData and NavMesh.navMeshData.polygonCount > 0, "no mesh")
        local path = NavMeshPath()
        expect(NavMesh.CalculatePath(Vector3(0, 0, 0), Vector3(-30, 2, 32), NavMesh.AllAreas, path), "no path")
        expect(path.status == NavMeshPathStatus.PathComplete, "the deck is not reached")
    end)

    check("Vehicle refuses bad arguments, naming them", function()
        raises(function() Spawn.Vehicle("Tiger", M.MODE_AI, 90, 1, 2, 0, 0, 0, 0) end, "no vehicle model named Tiger")
        raises(function() Spawn.Vehicle("LightTank", 7, 90, 1, 2, 0, 0, 0, 0) end, "controlType 7")
        raises(function() Spawn.Vehicle("LightTank", M.MODE_AI, 70000, 1, 2, 0, 0, 0, 0) end, "objId 70000")
        raises(function() Spawn.Vehicle("LightTank", M.MODE_AI, 90, 1, 2, 0 / 0, 0, 0, 0) end, "x must be")
        raises(function() Spawn.Vehicle("LightTank", M.MODE_AI, 90, 1, 2, 500, 0, 500, 0) end, "nothing below")
        expect(IsNull(GlobalData.GetRoomObj(90)), "a refused vehicle was entered")
    end)

    local me = Spawn.Vehicle("LightTank", M.MODE_OWNER, 1, 1001, 1, 0, 0, 0, 90)
    check("the player's vehicle is Init'ed, entered and alive", function()
        expect(me.ControlType == M.MODE_OWNER and me.State == TankStateType.ALIVE, "control or state")
        expect(GlobalData.GetRoomObj(1) == me, "not in AllRoomObj")
        expect(TankUnit.Main == me and GlobalData.Guid == 1001 and GlobalData.GroupId == 1, "not the player")
        expect(me.LayerName == "MyVehicle" and me.gameObject.layer == LayerType.MyVehicle, "layer")
        expect(me.Chassis ~= nil and me.Turret ~= nil and me.Turret:GetMuzzleCount() == 1, "parts")
        expect(near(me.transform.position.y, 0, 0.01) and near(me.transform.eulerAngles.y, 90, 0.1), "pose")
        raises(function() Spawn.Vehicle("HeavyTank", M.MODE_AI, 1, 9, 2, 10, 0, 0, 0) end, "objId 1 is already")
    end)

    check("Equip mounts each kind on the base turret's yaw node and swaps them", function()
        raises(function() Spawn.Equip(me, "Flamer") end, "no equipment kind named Flamer")
        local fired, previous = 0, nil
        for _, kind in ipairs(VehicleConfig.EquipNames) do
            local equip = Spawn.Equip(me, kind, function() fired = fired + 1 end)
            expect(previous == nil or IsNull(previous) or not previous.gameObject.activeSelf, "the old one stayed")
            previous = equip
            expect(me:GetCurTurret() == equip and me.Equip == equip, kind .. " is not the current turret")
            expect(equip.Turret == me.Turret.Turret and equip.Tank == me, kind .. " is not on the yaw node")
            expect(equip.gameObject.layer == LayerType.MyVehicle, kind .. " is not on the vehicle's layer")
            expect(equip.AimType == VehicleConfig.Equips[kind].AimType, kind .. " aim type")
            expect(equip:GetMuzzleCount() >= 1, kind .. " has no muzzle")
            if equip.OnPreFire then equip:OnPreFire() end
        end
        expect(fired == 3, "the guided kinds' callbacks ran " .. fired .. " times")
        me:SetEquip(nil)
        expect(me:GetCurTurret() == me.Turret, "unmounting leaves the base turret current")
    end)

    -- A platform a script made, far from the proving ground, and a deck of the proving ground.
    local platform = GameObject("Platform")
    platform.transform.position = Vector3(200, 9.5, 200)
    platform:AddComponent(BoxCollider).size = Vector3(12, 1, 12)
    local high = Spawn.Vehicle("HeavyTank", M.MODE_NET, 2, 1002, 1, 200, 30, 200, 0)
    local deck = Spawn.Vehicle("LightTank", M.MODE_AI, 3, 2001, 2, -30, 5, 32, 180)
    local foe = Spawn.Vehicle("HeavyTank", M.MODE_AI, 4, 2002, 2, 0, 0, 30 - 50, 0)
    check("each vehicle stands on what is below it, on its side's layer", function()
        expect(near(high.transform.position.y, 10, 0.01), "on the platform at " .. tostring(high.transform.position))
        expect(near(deck.transform.position.y, 2, 0.02), "on the deck at " .. tostring(deck.transform.position))
        expect(high.LayerName == "GroupVehicle" and deck.LayerName == "EnemyVehicle", "layers")
        expect(deck.NavMeshAgent ~= nil and deck.NavMeshAgent.isOnNavMesh, "the computer's agent")
        expect(high.NavMeshAgent == nil, "a remote vehicle got an agent")
    end)

    local start, heading = {}, {}
    for _, u in ipairs({ me, high, deck }) do
        start[u] = u.transform.position
        heading[u] = u.transform.eulerAngles.y
    end
    local steps = 0
    Managers.BehaviorCallback = {
        Update = function(self, dt) end,
        FixedUpdate = function(self, dt)
            steps = steps + 1
            if steps < 100 then return end
            Managers.BehaviorCallback = nil
            check("after 2 s the vehicles rest where and as they were put, wheels on the ground", function()
                for u, p in pairs(start) do
                    local q, name = u.transform.position, u.gameObject.name
                    expect((q - p).magnitude < 0.15, name .. " moved from " .. tostring(p) .. " to " .. tostring(q))
                    expect(u.Chassis.IsLGrounded and u.Chassis.IsRGrounded, name .. " is not on its wheels")
                    local turned = math.abs((u.transform.eulerAngles.y - heading[u] + 180) % 360 - 180)
                    expect(turned < 1, name .. " turned " .. turned .. " degrees")
                end
            end)
            check("the sight loops run: the player sees the enemy 20 m off and its ally", function()
                expect(me.UnitsInSight[4] == foe, "the enemy is not in sight")
                expect(me.UnitsInSight[2] == high, "the ally is not in sight")
                expect(me:GetToRoomObjDistance(4) > 15, "no distance to the enemy")
            end)
            check("Despawn takes the vehicle out of the room", function()
                Spawn.Despawn(deck)
                expect(IsNull(GlobalData.GetRoomObj(3)), "still entered")
                expect(Spawn.Agents[3] == nil, "its agent is kept")
            end)
            print("checks done")
            Application.Quit(Checks.failures())
        end,
        LateUpdate = function(self) end,
        OnEscape = function(self) end,
    }
end

check("Load names an archive the index lacks, and stays unready", function()
    local bogus = { name = "nosuchbundle", assets = { "X" }, into = {} }
    table.insert(Spawn.Archives, bogus)
    local got = "no callback"
    Spawn.Load(function(err) got = err end)
    table.remove(Spawn.Archives)
    expect(got == "Spawn.Load: the asset index has no archive nosuchbundle", tostring(got))
    expect(not Spawn.Ready, "ready after a failed load")
end)

Spawn.Load(function(err)
    check("Load loads the archives", function() expect(err == nil, tostring(err)) end)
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
