-- Checks of Spawn.BattleInterface and the interface templates through the packed sample, run by
-- SpawnInterfaceTest.cpp:
--   tankclient --seconds 30 --exec InterfaceChecks.lua
-- Prints "ok NAME" or "FAIL NAME: why" per check, then "checks done", and quits with the number of failures.
local Spawn = require "battle.Spawn"

local Checks = dofile(arg[0]:match("^(.*/)") .. "../../support/Checks.lua")
local check, expect, raises, near = Checks.check, Checks.expect, Checks.raises, Checks.near

check("before Load, BattleInterface refuses", function()
    raises(function() Spawn.BattleInterface() end, "Spawn.BattleInterface: call Spawn.Load first")
end)

local function afterLoad()
    check("the templates and cameras are loaded", function()
        for _, name in ipairs(Spawn.InterfaceTemplates) do
            expect(not IsNull(Spawn.Interface[name]), "no template " .. name)
        end
        expect(not IsNull(Spawn.Cameras.MainCamera) and not IsNull(Spawn.Cameras.UICamera), "no camera templates")
    end)
    check("the screen needs BattleInterface first", function()
        raises(function() Spawn.HUD(nil) end, "Spawn.HUD: call Spawn.BattleInterface first")
    end)

    Spawn.ProvingGround()
    local plain = Spawn.MainCamera()
    local aims = {}
    local camera, panel = Spawn.BattleInterface({ AimChanged = function(self, guid) aims[#aims + 1] = guid end })
    check("BattleInterface returns the main camera's Init'ed BattleCamera and the panel", function()
        expect(not IsNull(camera) and not IsNull(panel), "nothing returned")
        expect(camera.gameObject.tag == "MainCamera", "the camera is not the main camera")
        expect(plain.gameObject.tag == "Untagged", "the plain main camera stayed the main camera")
        expect(not IsNull(camera.uiCamera) and camera.uiCamera.gameObject.tag == "UICamera", "no interface camera")
        local c = Spawn.CameraConfig
        expect(camera.OrbitFOV == c.OrbitFOV and camera.WatchAngleY == c.WatchAngleY and
            camera.GunRayLen == c.GunRayLen and camera.SnipeFOV == c.SnipeFOV, "Init values")
        expect(camera.BattleCameraColliderLayerMask ~= 0, "no collider mask")
        expect(camera.screenCenter.x == math.floor(camera.uiCamera.pixelWidth / 2), "screen centre")
        camera:ClearAim()
        expect(aims[1] == 0, "the aim listener did not hear ClearAim")
    end)
    check("the panel is the instance under the interface root with its pointers", function()
        expect(PanelBattle.Instance == panel, "not PanelBattle.Instance")
        expect(panel.transform.parent == GlobalData.UIRoot, "not under GlobalData.UIRoot")
        expect(not IsNull(panel.DefaultAimPointer) and panel.DefaultAimPointer.IsDefault, "no default pointer")
        expect(panel.GunAimPointers.Count == 4, panel.GunAimPointers.Count .. " lock pointers")
        expect(panel.AttackPointers.Count == 4, panel.AttackPointers.Count .. " attack pointers")
        for i = 0, 3 do
            expect(panel:GetAttackPointer(i) == panel.AttackPointers[i], "attack pointer " .. i)
        end
        expect(not IsNull(panel.ADIHull) and not IsNull(panel.ADITurret) and not IsNull(panel.HUD), "parts")
    end)
    check("BattleInterface again returns the same screen", function()
        local c2, p2 = Spawn.BattleInterface()
        expect(c2 == camera and p2 == panel, "built again")
    end)

    local me = Spawn.Vehicle("LightTank", TankControlType.MODE_OWNER, 1, 1001, 1, 20, 0, -10, 0)
    panel:SetTank(me)
    camera:SetFollow(me.transform, me.gameObject.name, 9, 3.5, 1) -- orbit
    local reports = {}
    local hud = Spawn.HUD(me, 4, function(inScreen) reports[#reports + 1] = inScreen end)
    local icon = Spawn.MinimapIcon(me)
    local dot = Spawn.MinimapIcon(nil, -200, 100)
    local overs = 0
    local pop = Spawn.Popup({ Over = function(self) overs = overs + 1 end })
    local flag = GameObject("Flag")
    flag.transform.position = Vector3(0, 0, 40)
    local marker = Spawn.CaptureMarker(2, flag.transform)
    check("the pieces sit on their layers", function()
        expect(GlobalData.GetHUD(1) == hud and hud.guid == 1 and hud.Height == 4, "the display's registration")
        expect(hud.transform.parent == panel.HUD, "the display is not on the HUD layer")
        expect(hud.transform:Find("Name"):GetComponent(Text).text == me.gameObject.name, "the display's name")
        expect(icon.Tank == me and not IsNull(icon.MiniTurret), "the vehicle's icon")
        expect(near(icon.localPosition.x, 6.5, 1e-4) and near(icon.localPosition.y, -3.25, 1e-4),
            "icon at " .. tostring(icon.localPosition))
        expect(near(dot.localPosition.x, -65, 1e-4) and near(dot.localPosition.y, 32.5, 1e-4), "the dot")
        expect(icon.transform.parent.name == "Minimap", "the icons are not on the minimap")
        expect(not pop.Show and pop.transform.position.y == -60000, "the pop-up is not parked")
        expect(marker.nameText.text == "B" and marker.side == 40, "the marker")
    end)
    check("a bad point makes no icon", function()
        local map = panel.transform:Find("Minimap")
        local before = map.childCount
        raises(function() Spawn.MinimapIcon(nil, "a", 1) end, "Spawn.MinimapIcon: x and z must be numbers")
        expect(map.childCount == before, "an icon was left behind")
        expect(dot.gameObject.name == "MiniPoint" and icon.gameObject.name == "Mini_1", "icon names")
    end)

    pop:Set("-120", 24, 1, 0.2, 0.2, 1, 0.5, 60, 20, 4, -5)
    local frames = 0
    Managers.BehaviorCallback = {
        Update = function(self, dt) end,
        FixedUpdate = function(self, dt) end,
        LateUpdate = function(self)
            frames = frames + 1
            if frames < 60 then return end
            Managers.BehaviorCallback = nil
            check("the display is on screen above the vehicle, reported once", function()
                expect(#reports == 1 and reports[1] == true, "reports: " .. #reports)
                local p = hud.transform.position
                expect(p.x >= 0 and p.x <= Screen.width and p.y >= 0 and p.y <= Screen.height, "at " .. tostring(p))
            end)
            check("the pop-up ran out and reports Over each frame", function()
                expect(overs > 1 and pop.Show, "overs " .. overs)
                pop:Over()
                expect(not pop.Show, "still showing")
            end)
            check("the default pointer marks the turret's aim", function()
                local pointer = panel.DefaultAimPointer
                expect(pointer.gameObject.activeSelf, "the default pointer is hidden")
                expect(pointer.InScreen, "off screen at " .. tostring(pointer.ScreenPosition))
            end)
            check("the marker stays inside the screen", function()
                local p = marker.screenPosition
                expect(p.x >= 40 and p.x <= Screen.width - 40 and p.y >= 40 and p.y <= Screen.height - 40,
                    "at " .. tostring(p))
            end)
            print("checks done")
            Application.Quit(Checks.failures())
        end,
        OnEscape = function(self) end,
    }
end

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
