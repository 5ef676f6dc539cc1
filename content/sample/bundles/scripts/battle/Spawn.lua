-- battle.Spawn: loads the sample vehicle archives, builds the proving ground and makes battle vehicles.
--   local Spawn = require "battle.Spawn"
--   Spawn.Load(function(err)
--       if err then print(err) return end
--       Spawn.ProvingGround()
--       local me = Spawn.Vehicle("LightTank", TankControlType.MODE_OWNER, 1, 1001, 1, 0, 0, 0, 0)
--   end)
-- docs/script-api/battle/vehicles.md describes every function.
local VehicleConfig = require "battle.VehicleConfig"
local bit = require "bit"

local Spawn = {}

Spawn.Ready = false
Spawn.Models = {}   -- model name -> vehicle prefab
Spawn.Equips = {}   -- equipment kind -> prefab
Spawn.Patterns = {} -- pattern number -> camouflage texture
Spawn.Scenery = {}  -- "ProvingGround" -> its prefab
Spawn.Shaders = {}  -- the vehicles' shader, in the loaded set while the archive's assets live
Spawn.Agents = {}   -- ObjId -> the navigation agent object of a computer-driven vehicle

-- The archives Load opens, the assets it takes from each and the table it puts them in, by name.
Spawn.Archives = {
    { name = "vehicles", assets = { "Tank" }, into = Spawn.Shaders },
    { name = "vehicles", assets = VehicleConfig.ModelNames, into = Spawn.Models },
    { name = "equips", assets = VehicleConfig.EquipNames, into = Spawn.Equips },
    { name = "patterns/" .. VehicleConfig.PatternNo, assets = { VehicleConfig.PatternNo }, into = Spawn.Patterns },
    { name = "provingground", assets = { "ProvingGround" }, into = Spawn.Scenery },
}
-- Game seconds Load waits for the archives before it gives up.
Spawn.LoadTimeout = 10
-- A new vehicle stands on the first collider below this far above the point it is given.
Spawn.ProbeHeight = 0.5
-- The navigation mesh the proving ground builds: a vehicle's size and what it can climb.
Spawn.NavSettings = { agentRadius = 1.5, agentHeight = 2.5, agentClimb = 0.5, agentSlope = 30 }
-- Shots, effects and hittable scenery (Spawn.Shot, Spawn.Effect, Spawn.Scenery(...)): battle/SpawnWeapons.lua.
require("battle.SpawnWeapons")(Spawn)

local function fail(fn, text)
    error("Spawn." .. fn .. ": " .. text, 3)
end

local function findMain()
    local go = GameObject.Find("Main")
    return go and go:GetComponent(Main) or nil
end

-- The battle's layer collisions: the aiming scanner's sheet (layer "Aim") meets only vehicles, so its
-- trigger events are theirs alone; everything else keeps the default (every pair touches).
function Spawn.SetUpLayerCollisions()
    local aim = LayerType.Aim
    local vehicles = {
        [LayerType.MyVehicle] = true, [LayerType.GroupVehicle] = true,
        [LayerType.EnemyVehicle] = true, [LayerType.DestroyVehicle] = true,
    }
    for layer = 0, 31 do
        Physics.IgnoreLayerCollision(aim, layer, not vehicles[layer])
    end
end

-- Loads the archives and calls callback(nil) once every asset is there, or callback(text) naming what is
-- missing. Calling it again after success calls back at once.
function Spawn.Load(callback)
    if type(callback) ~= "function" then fail("Load", "callback must be a function") end
    if Spawn.Ready then
        callback(nil)
        return
    end
    local rm = Managers.ResourceManager
    if rm == nil then
        callback("Spawn.Load: there is no ResourceManager")
        return
    end
    if rm:GetAssetFileInfo(Spawn.Archives[1].name) == nil then rm:LoadIndexFile(false) end
    for _, archive in ipairs(Spawn.Archives) do
        if rm:GetAssetFileInfo(archive.name) == nil then
            callback("Spawn.Load: the asset index has no archive " .. archive.name)
            return
        end
    end
    Spawn.SetUpLayerCollisions()

    local pending, finished = #Spawn.Archives, false
    local loaded = {}
    local function finish(err)
        if finished then return end
        finished = true
        if err == nil then
            for _, archive in ipairs(Spawn.Archives) do
                for name, asset in pairs(loaded[archive]) do archive.into[name] = asset end
            end
            Spawn.Ready = true
        end
        callback(err)
    end
    for _, archive in ipairs(Spawn.Archives) do
        rm:LoadAsset(archive.name, function(assets)
            if finished then return end
            -- The list is lent for this call only.
            local byName = {}
            for i, name in ipairs(archive.assets) do
                local asset = assets[i - 1]
                if IsNull(asset) then
                    finish("Spawn.Load: the archive " .. archive.name .. " has no asset " .. name)
                    return
                end
                byName[name] = asset
            end
            loaded[archive] = byName
            pending = pending - 1
            if pending == 0 then finish(nil) end
        end, archive.assets)
    end
    -- A missing or damaged archive file is only logged by the loader, which then never calls back.
    local main = findMain()
    if main then
        main:YieldAndCallback(WaitForSeconds(Spawn.LoadTimeout), function()
            if not finished then
                finish(string.format("Spawn.Load: the archives did not load within %g s (see the log)",
                    Spawn.LoadTimeout))
            end
        end)
    end
end

local function requireReady(fn)
    if not Spawn.Ready then fail(fn, "call Spawn.Load first and wait for its callback") end
end

-- The world-space triangles of a height field, x fastest, faces up.
local function addHeightField(geometry, collider)
    local t = collider.transform
    local nx, nz, size = collider.resolutionX, collider.resolutionZ, collider.size
    local heights = collider.heights
    local vertices, indices = {}, {}
    for j = 0, nz - 1 do
        for i = 0, nx - 1 do
            local local_ = Vector3(size.x * i / (nx - 1), heights[j * nx + i] * size.y, size.z * j / (nz - 1))
            vertices[#vertices + 1] = t:TransformPoint(local_)
        end
    end
    for j = 0, nz - 2 do
        for i = 0, nx - 2 do
            local a, b = j * nx + i, j * nx + i + 1
            local c, d = a + nx, b + nx
            -- clockwise seen from above: (0,0) -> (0,1) -> (1,0)
            indices[#indices + 1] = a; indices[#indices + 1] = c; indices[#indices + 1] = b
            indices[#indices + 1] = b; indices[#indices + 1] = c; indices[#indices + 1] = d
        end
    end
    geometry:AddTriangles(vertices, indices)
end

local function addMesh(geometry, collider)
    local t = collider.transform
    local source, vertices, indices = collider.vertices, {}, {}
    for i = 0, source.Count - 1 do vertices[i + 1] = t:TransformPoint(source[i]) end
    local triangles = collider.triangles
    for i = 0, triangles.Count - 1 do indices[i + 1] = triangles[i] end
    geometry:AddTriangles(vertices, indices)
end

local function usable(collider)
    return collider.enabled and not collider.isTrigger and collider.gameObject.activeInHierarchy
        and IsNull(collider.attachedRigidbody)
end

local function addBox(geometry, c)
    local t = c.transform
    geometry:AddBox(t:TransformPoint(c.center), Vector3.Scale(c.size, t.lossyScale), t.rotation)
end

-- Every object under `t`, itself first, with the first collider of each kind it carries.
local function addColliders(geometry, t)
    local go = t.gameObject
    if not go.activeInHierarchy then return end
    local box = go:GetComponent(BoxCollider)
    if box and usable(box) then addBox(geometry, box) end
    local field = go:GetComponent(TerrainCollider)
    if field and usable(field) then addHeightField(geometry, field) end
    local mesh = go:GetComponent(MeshCollider)
    if mesh and usable(mesh) then addMesh(geometry, mesh) end
    for i = 0, t.childCount - 1 do addColliders(geometry, t:GetChild(i)) end
end

-- Builds the navigation mesh from the static solid colliders (box, height-field and mesh colliders without
-- a rigid body, not triggers) of the given root objects and everything under them (a list of game objects;
-- by default every root of the active scene), and makes it the current one. Returns the data.
function Spawn.BuildNavMesh(roots)
    if roots == nil then
        roots = {}
        local list = SceneManager.GetActiveScene():GetRootGameObjects()
        for i = 0, list.Count - 1 do roots[#roots + 1] = list[i] end
    end
    local geometry = NavMeshGeometry()
    for _, root in ipairs(roots) do addColliders(geometry, root.transform) end
    local settings = NavMeshBuildSettings()
    for k, v in pairs(Spawn.NavSettings) do settings[k] = v end
    local data = NavMeshData.Build(geometry, settings)
    NavMesh.SetNavMeshData(data)
    return data
end

-- Makes the proving ground (flat ground, a ramp up to a deck, a wall, a patch of hills) in the active scene,
-- builds the navigation mesh from it and returns its root object.
function Spawn.ProvingGround()
    requireReady("ProvingGround")
    local ground = GameObject.Instantiate(Spawn.Scenery.ProvingGround)
    ground.name = "ProvingGround"
    Spawn.BuildNavMesh({ ground })
    return ground
end

-- The layer a vehicle goes on: the player's own, the player's side, or the enemy.
function Spawn.LayerFor(controlType, group)
    if controlType == TankControlType.MODE_OWNER then return "MyVehicle" end
    if controlType == TankControlType.MODE_MODE_GARAGE then return "Vehicle" end
    if group == GlobalData.GroupId then return "GroupVehicle" end
    return "EnemyVehicle"
end

local function componentFor(controlType)
    if controlType == TankControlType.MODE_OWNER then return TankUnitOwner end
    if controlType == TankControlType.MODE_AI or controlType == TankControlType.MODE_NET then
        return TankUnitOther
    end
    if controlType == TankControlType.MODE_MODE_GARAGE then return TankUnitGarage end
    return nil
end

-- Makes a vehicle of `model` standing on the first collider below (x, y, z), turned `yaw` degrees, and
-- returns its TankUnit after Init, entered in GlobalData.AllRoomObj, state ALIVE. The player's vehicle
-- (MODE_OWNER) also sets GlobalData.Guid and GlobalData.GroupId to its guid and group first; a
-- computer-driven one (MODE_AI) gets a navigation agent object of its own.
function Spawn.Vehicle(model, controlType, objId, guid, group, x, y, z, yaw)
    requireReady("Vehicle")
    local prefab = Spawn.Models[model]
    if prefab == nil then fail("Vehicle", "no vehicle model named " .. tostring(model)) end
    local class = componentFor(controlType)
    if class == nil then fail("Vehicle", "controlType " .. tostring(controlType) .. " is not a TankControlType") end
    if type(objId) ~= "number" or objId ~= math.floor(objId) or objId < -32768 or objId > 32767 then
        fail("Vehicle", "objId " .. tostring(objId) .. " is not a 16-bit id")
    end
    if not IsNull(GlobalData.GetRoomObj(objId)) then
        fail("Vehicle", "objId " .. objId .. " is already in GlobalData.AllRoomObj")
    end
    for i, v in ipairs({ x, y, z, yaw }) do
        if type(v) ~= "number" or v ~= v or v == math.huge or v == -math.huge then
            fail("Vehicle", ({ "x", "y", "z", "yaw" })[i] .. " must be a finite number")
        end
    end
    local mask = bit.band(Physics.DefaultRaycastLayers, bit.bnot(bit.lshift(1, LayerType.Aim)))
    local found, hit = Physics.Raycast(Vector3(x, y + Spawn.ProbeHeight, z), Vector3.down, math.huge, mask,
        QueryTriggerInteraction.Ignore)
    if not found then
        fail("Vehicle", string.format("nothing below (%g, %g, %g) to stand on", x, y, z))
    end

    if controlType == TankControlType.MODE_OWNER then
        GlobalData.Guid = guid
        GlobalData.GroupId = group
    end
    local go = GameObject.Instantiate(prefab)
    go.name = model .. "_" .. objId
    local ground = hit.point
    go.transform.position = Vector3(x, ground.y, z)
    go.transform.rotation = Quaternion.Euler(0, yaw, 0)
    local unit = go:AddComponent(class)
    unit:Init(VehicleConfig.InitArgs(model, controlType, Spawn.LayerFor(controlType, group), objId, guid, group))
    unit:SetStandPoint(x, ground.y, z, 0, yaw, 0, 0, 0, 0)
    if controlType == TankControlType.MODE_NET then
        -- A remote vehicle eases towards its last received pose, the origin until one comes: it waits here.
        unit:ChangeMoveTo(x, ground.y, z, 0, yaw, 0, 0, 0, 0, 0, 0)
    end
    unit:SetCanControl(true)
    unit:SetUnitState(TankStateType.ALIVE)
    GlobalData.AddRoomObj(objId, unit)

    if controlType == TankControlType.MODE_AI then
        local agentObject = GameObject("Agent_" .. objId)
        local agent = agentObject:AddComponent(NavMeshAgent)
        local conf = VehicleConfig.Get(model)
        agent.speed = conf.SumMoveSpeed * 1.5 -- leads the vehicle along the path
        agent.angularSpeed = conf.SumHullRotation * 4
        agent.stoppingDistance = 2
        agent:Warp(go.transform.position)
        unit:SetNavMeshAgent(agentObject)
        Spawn.Agents[objId] = agentObject
    end
    return unit
end

-- Mounts a new equipment turret of `kind` on `unit`: the prefab goes on top of the base turret, under its
-- yaw node, and is Init'ed (the guided kinds with `onPreFire` when it is given) and mounted with SetEquip.
-- Returns the equipment turret; an equipment mounted before is unmounted and destroyed.
function Spawn.Equip(unit, kind, onPreFire)
    requireReady("Equip")
    if IsNull(unit) then fail("Equip", "unit is absent") end
    local prefab = Spawn.Equips[kind]
    local conf = VehicleConfig.Equips[kind]
    if prefab == nil or conf == nil then fail("Equip", "no equipment kind named " .. tostring(kind)) end
    local old = unit.Equip
    unit:SetEquip(nil)
    if old ~= nil and not IsNull(old) then
        old.gameObject:SetActive(false) -- gone from the vehicle now; destroyed at the end of the frame
        GameObject.Destroy(old.gameObject)
    end
    local yaw = unit.Turret.Turret
    local go = GameObject.Instantiate(prefab, yaw)
    go.name = kind
    go.transform.localPosition = Vector3(0, unit.Turret.Height, 0)
    go.transform.localRotation = Quaternion.identity
    local equip = go:GetComponent(_G[conf.Type])
    local args = { VehicleConfig.EquipInitArgs(kind, unit) }
    if onPreFire ~= nil and conf.AimType == "NLOS" then args[#args + 1] = onPreFire end
    equip:Init(unpack(args, 1, #args))
    unit:SetEquip(equip)
    return equip
end

-- Takes a vehicle made by Spawn.Vehicle out of the room and destroys it, with its navigation agent.
function Spawn.Despawn(unit)
    if IsNull(unit) then return end
    local objId = unit.ObjId
    if GlobalData.GetRoomObj(objId) == unit then GlobalData.DeleteRoomObj(objId) end
    local agent = Spawn.Agents[objId]
    Spawn.Agents[objId] = nil
    if agent and not IsNull(agent) then GameObject.Destroy(agent) end
    GameObject.Destroy(unit.gameObject)
end

-- The main camera (Camera.main), made when there is none: the player's turret aims only while one exists.
function Spawn.MainCamera()
    local camera = Camera.main
    if not IsNull(camera) then return camera end
    local go = GameObject("Main Camera")
    go.tag = "MainCamera"
    return go:AddComponent(Camera)
end

require("battle.SpawnInterface")(Spawn)

return Spawn
