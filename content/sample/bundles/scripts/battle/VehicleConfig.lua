-- battle.VehicleConfig: the Init values of each sample vehicle model, in the order TankUnit.Init takes
-- them after the vehicle's identity (control type, layer, object id, guid, group).
--   local VehicleConfig = require "battle.VehicleConfig"
--   local conf = VehicleConfig.Get("LightTank")     -- nil for a model the sample does not have
-- The layer masks are built from the project's layer names, so they follow the layer table.
local bit = require "bit"

local VehicleConfig = {}

local function mask(...)
    local m = 0
    for _, name in ipairs({ ... }) do
        local layer = LayerType[name]
        if layer == nil or layer < 0 then
            error("battle.VehicleConfig: the project has no layer named " .. tostring(name), 2)
        end
        m = bit.bor(m, bit.lshift(1, layer))
    end
    return m
end

-- Everything a shot or a sight line stops at that is not a vehicle.
local world = { "Terrain", "Tree", "Building", "Props", "Crashable", "Road" }
local vehicles = { "MyVehicle", "GroupVehicle", "EnemyVehicle", "DestroyVehicle" }

local function union(a, b)
    local out = {}
    for _, v in ipairs(a) do out[#out + 1] = v end
    for _, v in ipairs(b) do out[#out + 1] = v end
    return out
end

-- The default aim ray meets the world and the other vehicles; target rays also every vehicle; the sight
-- test between vehicles only the world, so vehicles never hide each other.
VehicleConfig.TankAimLayerMask = mask(unpack(union(world, { "GroupVehicle", "EnemyVehicle", "DestroyVehicle" })))
VehicleConfig.SightBlockLayerMask = mask(unpack(union(world, vehicles)))
VehicleConfig.TankBarrierTestLayerMask = mask(unpack(world))
-- What Spawn.Vehicle looks for below a new vehicle.
VehicleConfig.GroundLayerMask = mask(unpack(union(world, vehicles)))

-- The camouflage every sample vehicle starts with: pattern 1, then intensity, metallic and smoothness of
-- hull and turrets, and the same three for the tracks.
VehicleConfig.PatternNo = "1"
VehicleConfig.MaterialConf = "[0.6, 0.3, 0.4, 0.3, 0.1, 0.2]"

VehicleConfig.Models = {
    LightTank = {
        Mass = 8000, AngularDrag = 0.5, TrackThick = 0.08, AimedPositionYOffset = 0.6,
        ForwardEngineTorque = 2400, BackEngineTorque = 1600, BrakeTorque = 3000, SteerTorque = 0,
        MinEngineRPM = 800, MaxEngineRPM = 2600, SumHullRotation = 45, SumMoveSpeed = 11,
        AntiFlipOverForce = 6,
        LockCount = 1, GunThresholdDown = 8, GunThresholdUp = -20, GunThresholdSide = 0, AimType = "LOS",
        GunUpAndDownSpeed = 30, TurretRotateSpeed = 60, ViewRange = 120, GunRayLen = 150,
    },
    HeavyTank = {
        Mass = 16000, AngularDrag = 0.5, TrackThick = 0.1, AimedPositionYOffset = 0.6,
        ForwardEngineTorque = 4400, BackEngineTorque = 3000, BrakeTorque = 6000, SteerTorque = 0,
        MinEngineRPM = 700, MaxEngineRPM = 2200, SumHullRotation = 30, SumMoveSpeed = 8,
        AntiFlipOverForce = 6,
        LockCount = 2, GunThresholdDown = 6, GunThresholdUp = -15, GunThresholdSide = 0, AimType = "LOS",
        GunUpAndDownSpeed = 20, TurretRotateSpeed = 40, ViewRange = 150, GunRayLen = 180,
    },
}

-- The equipment turrets' Init values, by kind, and the component type of each kind's prefab. The guided
-- kinds (missile, nuke, rocket) search without line of sight and take a pre-fire callback.
VehicleConfig.Equips = {
    Gatling = { Type = "TurretGatling", LockCount = 1, GunThresholdDown = 8, GunThresholdUp = -25,
        GunThresholdSide = 0, AimType = "LOS", GunUpAndDownSpeed = 60, TurretRotateSpeed = 90, ViewRange = 100,
        GunRayLen = 120 },
    Laser = { Type = "TurretLaser", LockCount = 1, GunThresholdDown = 8, GunThresholdUp = -25,
        GunThresholdSide = 0, AimType = "LOS", GunUpAndDownSpeed = 45, TurretRotateSpeed = 70, ViewRange = 120,
        GunRayLen = 150 },
    Missile = { Type = "TurretMissile", LockCount = 2, GunThresholdDown = 10, GunThresholdUp = -60,
        GunThresholdSide = 60, AimType = "NLOS", GunUpAndDownSpeed = 30, TurretRotateSpeed = 60, ViewRange = 160,
        GunRayLen = 200 },
    Nuke = { Type = "TurretNuke", LockCount = 1, GunThresholdDown = 10, GunThresholdUp = -60,
        GunThresholdSide = 45, AimType = "NLOS", GunUpAndDownSpeed = 20, TurretRotateSpeed = 40, ViewRange = 200,
        GunRayLen = 250 },
    Rocket = { Type = "TurretRocket", LockCount = 3, GunThresholdDown = 10, GunThresholdUp = -45,
        GunThresholdSide = 60, AimType = "NLOS", GunUpAndDownSpeed = 30, TurretRotateSpeed = 60, ViewRange = 140,
        GunRayLen = 180 },
}
VehicleConfig.EquipNames = { "Gatling", "Laser", "Missile", "Nuke", "Rocket" }

-- The names of the models, in a fixed order.
VehicleConfig.ModelNames = { "LightTank", "HeavyTank" }

function VehicleConfig.Get(model)
    return VehicleConfig.Models[model]
end

-- TankUnit.Init's arguments from the model's values: unit:Init(VehicleConfig.InitArgs(...)).
function VehicleConfig.InitArgs(model, controlType, layerName, objId, guid, group)
    local c = VehicleConfig.Models[model]
    if c == nil then
        error("battle.VehicleConfig: no vehicle model named " .. tostring(model), 2)
    end
    return controlType, layerName, objId, guid, group, VehicleConfig.PatternNo, VehicleConfig.MaterialConf,
        c.Mass, c.AngularDrag, c.TrackThick, c.AimedPositionYOffset, c.ForwardEngineTorque,
        c.BackEngineTorque, c.BrakeTorque, c.SteerTorque, c.MinEngineRPM, c.MaxEngineRPM,
        c.SumHullRotation, c.SumMoveSpeed, c.AntiFlipOverForce, c.LockCount, c.GunThresholdDown,
        c.GunThresholdUp, c.GunThresholdSide, c.AimType, c.GunUpAndDownSpeed, c.TurretRotateSpeed,
        c.ViewRange, c.GunRayLen, VehicleConfig.TankAimLayerMask, VehicleConfig.SightBlockLayerMask,
        VehicleConfig.TankBarrierTestLayerMask
end

-- TurretBase.Init's arguments for an equipment turret of `kind` on `tank`, before the guided kinds'
-- callback: equip:Init(VehicleConfig.EquipInitArgs(kind, tank)).
function VehicleConfig.EquipInitArgs(kind, tank)
    local c = VehicleConfig.Equips[kind]
    if c == nil then
        error("battle.VehicleConfig: no equipment kind named " .. tostring(kind), 2)
    end
    return tank, c.LockCount, c.GunThresholdDown, c.GunThresholdUp, c.GunThresholdSide, c.AimType,
        c.GunUpAndDownSpeed, c.TurretRotateSpeed, c.ViewRange, c.GunRayLen, VehicleConfig.TankAimLayerMask,
        VehicleConfig.SightBlockLayerMask
end

return VehicleConfig
