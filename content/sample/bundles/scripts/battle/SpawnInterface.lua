-- battle.SpawnInterface: the battle screen, attached to battle.Spawn (Spawn.lua requires it).
--   Spawn.Load(function(err)
--       local camera, panel = Spawn.BattleInterface()
--       local me = Spawn.Vehicle("LightTank", TankControlType.MODE_OWNER, 1, 1001, 1, 0, 0, 0, 0)
--       panel:SetTank(me)
--       camera:SetFollow(me.transform, me.gameObject.name, 9, 3.5, 1) -- orbit
--       Spawn.HUD(me, 4)
--       Spawn.MinimapIcon(me)
--   end)
-- docs/script-api/battle/interface.md describes every function.
local VehicleConfig = require "battle.VehicleConfig"

return function(Spawn)
    Spawn.Interface = {} -- template name -> prefab of the archive "interface"
    Spawn.Cameras = {}   -- "MainCamera", "UICamera" -> prefab of the archive "cameras"
    Spawn.Screen = nil   -- what BattleInterface built: { camera = BattleCamera, panel = PanelBattle }

    Spawn.InterfaceTemplates = { "PanelBattle", "HUD", "HUDPOP", "MinimapItem", "MinimapPlayer", "CapturePointUI" }
    Spawn.Archives[#Spawn.Archives + 1] =
        { name = "interface", assets = Spawn.InterfaceTemplates, into = Spawn.Interface }
    Spawn.Archives[#Spawn.Archives + 1] =
        { name = "cameras", assets = { "MainCamera", "UICamera" }, into = Spawn.Cameras }

    -- BattleCamera.Init's values after its three masks, in order; the masks follow the vehicles' own.
    Spawn.CameraConfig = {
        OrbitFOV = 60, OrbitAngleX = 12, XOrbitSpeed = 2, YOrbitSpeed = 2, XOrbitMin = -30, XOrbitMax = 30,
        SnipeHeight = 0, SnipeFOV = 30, SnipeAngleX = 0, XSnipeSpeed = 1, YSnipeSpeed = 1,
        WatchDistance = 17, WatchHeight = 7, WatchFOV = 40, WatchAngleY = 225, GunRayLen = 150,
    }
    Spawn.CameraConfigOrder = {
        "OrbitFOV", "OrbitAngleX", "XOrbitSpeed", "YOrbitSpeed", "XOrbitMin", "XOrbitMax", "SnipeHeight",
        "SnipeFOV", "SnipeAngleX", "XSnipeSpeed", "YSnipeSpeed", "WatchDistance", "WatchHeight", "WatchFOV",
        "WatchAngleY", "GunRayLen",
    }

    local function fail(fn, text)
        error("Spawn." .. fn .. ": " .. text, 3)
    end

    local function requireScreen(fn)
        if not Spawn.Ready then fail(fn, "call Spawn.Load first and wait for its callback") end
        local screen = Spawn.Screen
        if screen == nil or IsNull(screen.panel) then fail(fn, "call Spawn.BattleInterface first") end
        return screen.panel
    end

    -- GlobalData.UIRoot, made when the boot made none (a tankclient --exec run): a screen-space canvas.
    function Spawn.InterfaceRoot()
        local root = GlobalData.UIRoot
        if not IsNull(root) then return root end
        local go = GameObject("UIRoot")
        GameObject.DontDestroyOnLoad(go)
        root = go:AddComponent(RectTransform)
        go:AddComponent(Canvas)
        GlobalData.UIRoot = root
        return root
    end

    -- Init's arguments: the three masks, the sixteen values, the aim listener.
    function Spawn.CameraInitArgs(callback)
        local args = { VehicleConfig.TankAimLayerMask, VehicleConfig.TankBarrierTestLayerMask,
            VehicleConfig.TankBarrierTestLayerMask }
        for _, name in ipairs(Spawn.CameraConfigOrder) do args[#args + 1] = Spawn.CameraConfig[name] end
        args[#args + 1] = callback
        return unpack(args, 1, 20)
    end

    -- Builds the battle screen once: the interface camera, the main camera with its BattleCamera (Init'ed
    -- with Spawn.CameraConfig and `aimCallback`, an AimCallback table or nil) and the battle panel under
    -- Spawn.InterfaceRoot(). Returns the BattleCamera and the PanelBattle; called again while both live,
    -- it returns them as they are. A main camera without a BattleCamera (Spawn.MainCamera's) is replaced.
    function Spawn.BattleInterface(aimCallback)
        if not Spawn.Ready then fail("BattleInterface", "call Spawn.Load first and wait for its callback") end
        local screen = Spawn.Screen
        if screen and not IsNull(screen.camera) and not IsNull(screen.panel) then
            return screen.camera, screen.panel
        end
        local uiRoot = Spawn.InterfaceRoot()

        if IsNull(GameObject.FindWithTag("UICamera")) then
            GameObject.Instantiate(Spawn.Cameras.UICamera).name = "UICamera"
        end
        local main = Camera.main
        local camera = nil
        if not IsNull(main) then camera = main:GetComponent(BattleCamera) end
        if IsNull(camera) then
            if not IsNull(main) then
                main.gameObject.tag = "Untagged" -- luacheck: ignore 122 (the camera object, not Camera.main)
                GameObject.Destroy(main.gameObject)
            end
            local go = GameObject.Instantiate(Spawn.Cameras.MainCamera)
            go.name = "MainCamera"
            camera = go:GetComponent(BattleCamera)
            if IsNull(camera) then fail("BattleInterface", "the camera template MainCamera has no BattleCamera") end
        end
        camera:Init(Spawn.CameraInitArgs(aimCallback))

        local panelObject = GameObject.Instantiate(Spawn.Interface.PanelBattle, uiRoot)
        panelObject.name = "PanelBattle"
        local panel = panelObject:GetComponent(PanelBattle)
        Spawn.Screen = { camera = camera, panel = panel }
        return camera, panel
    end

    -- A head-up display above `unit` (a TankUnit or any room object), on the panel's HUD layer, registered
    -- with GlobalData.AddHUD under the unit's ObjId. `height` defaults to 4 m; `onScreen` (a function of
    -- one boolean) hears it enter and leave the screen. Returns the HUD.
    function Spawn.HUD(unit, height, onScreen)
        local panel = requireScreen("HUD")
        if IsNull(unit) then fail("HUD", "unit is absent") end
        local go = GameObject.Instantiate(Spawn.Interface.HUD, panel.HUD)
        go.name = "HUD_" .. unit.ObjId
        local hud = go:GetComponent(HUD)
        local name = go.transform:Find("Name")
        if name then name:GetComponent(Text).text = unit.gameObject.name end
        if onScreen ~= nil then hud.callback = onScreen end
        hud:Init(unit.ObjId, height or 4, unit.gameObject, panel.HUD.gameObject)
        GlobalData.AddHUD(unit.ObjId, hud)
        return hud
    end

    -- An idle pop-up text on the panel's layer "Pops", its "Over" going to `callback` (a HUDPOPCallback
    -- table; by default one that ends the pop-up). Show it with pop:Set(...). Returns the HUDPOP.
    function Spawn.Popup(callback)
        local panel = requireScreen("Popup")
        local layer = panel.transform:Find("Pops")
        local go = GameObject.Instantiate(Spawn.Interface.HUDPOP, layer)
        local pop = go:GetComponent(HUDPOP)
        pop:Init(layer.gameObject, callback or { Over = function() pop:Over() end })
        pop:Over()
        return pop
    end

    -- A minimap icon on the panel's minimap: a MinimapPlayer turning with `unit` when it is a TankUnit, a
    -- plain MinimapItem at the point (x, z) otherwise. Shown at once. Returns the icon.
    function Spawn.MinimapIcon(unit, x, z)
        local panel = requireScreen("MinimapIcon")
        local map = panel.transform:Find("Minimap")
        local tank = nil
        if unit ~= nil and not IsNull(unit) then tank = unit end
        if not tank and (type(x) ~= "number" or type(z) ~= "number") then
            fail("MinimapIcon", "x and z must be numbers")
        end
        local template = tank and Spawn.Interface.MinimapPlayer or Spawn.Interface.MinimapItem
        local go = GameObject.Instantiate(template, map)
        local icon = go:GetComponent(tank and MinimapPlayer or MinimapItem)
        local size, mapSize, speed = icon.size, icon.minimapSize, icon.lerpSpeed
        if tank then
            go.name = "Mini_" .. tank.ObjId
            icon:Init(size, mapSize, speed, tank)
            local p = tank.transform.position
            icon:Show(p.x, p.z)
        else
            go.name = "MiniPoint"
            icon:Init(size, mapSize, speed)
            icon:Show(x, z)
        end
        return icon
    end

    -- A marker of capture point `id` (1 "A", 2 "B", others "C") following the world transform `point`,
    -- kept `side` pixels (default 40) inside the screen's edges. Returns the CapturePointUI.
    function Spawn.CaptureMarker(id, point, side)
        local panel = requireScreen("CaptureMarker")
        if IsNull(point) then fail("CaptureMarker", "point is absent") end
        local layer = panel.transform:Find("CapturePoints")
        local go = GameObject.Instantiate(Spawn.Interface.CapturePointUI, layer)
        go.name = "Capture_" .. tostring(id)
        local marker = go:GetComponent(CapturePointUI)
        marker:Init(id, point, layer, side or marker.side)
        return marker
    end
end
